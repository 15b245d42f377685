#pragma once
// The system's side of the one-instance guard (app/single_instance.h): where its local
// server and lock lie, how this system compares folder names, and who is at the other end
// of a connection. One backend a system: linux/local_server.cpp, win32/local_server.cpp.
#include <QString>
#include <QtGlobal>

namespace lanxiu {

struct LocalServerPlace {
    // The local server's name: a socket's path on Linux, a pipe's name on Windows.
    QString serverName;
    // The lock that makes the check and the listening one step.
    QString lockPath;
};

// A path as this system compares names: case-folded on Windows, whose names ignore case
// (C:\Tools and c:\tools are one folder); as it is on Linux.
QString PathAsCompared(const QString& path);

// Where the server called name and its lock lie. On Windows a pipe's name, with the lock
// in the user's temporary folder, which is their own. On Linux a socket's name is a path:
// in a folder that others can write, another user could take it first, or hold its lock,
// and so end or delay our start; the two lie in a folder that no one else can enter
// (linux/private_folder.h), and where there is none the place is empty.
LocalServerPlace LocalServerPlaceFor(const QString& name);

// Whether the program at the other end of a connected local socket runs as this user.
bool PeerIsThisUser(qintptr socketDescriptor);

}  // namespace lanxiu
