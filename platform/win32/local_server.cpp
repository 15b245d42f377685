#include "platform/local_server.h"

#include <QDir>

namespace lanxiu {

QString PathAsCompared(const QString& path) { return path.toCaseFolded(); }

LocalServerPlace LocalServerPlaceFor(const QString& name) {
    return {name, QDir::temp().filePath(name + QStringLiteral(".lock"))};
}

// A pipe made with UserAccessOption admits this user alone.
bool PeerIsThisUser(qintptr socketDescriptor) {
    static_cast<void>(socketDescriptor);
    return true;
}

}  // namespace lanxiu
