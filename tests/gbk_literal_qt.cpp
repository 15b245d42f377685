#include <QString>

#include "platform/text.h"
#include "tests/gbk_literal.h"

namespace lanxiu::test {

Text G(std::string_view utf8) {
    return EncodeGbk(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace lanxiu::test
