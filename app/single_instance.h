#pragma once
// One running program per settings folder and user. Two copies that share a settings
// file would each keep their own idea of it and of the folders they locked; so a later
// start hands over to the running one, which comes to the front, takes the later start's
// paths (its command line) and ends.
//
// The settings folder decides what "the same program" is: two portable copies in
// different folders are different programs, an installed program is one per user.
//
//   SingleInstance instance(InstancePlaceFor(program.settingsDirectory), bringToFront);
//   if (!instance.Claim(paths)) return 0;  // the running program took over
#include <QLocalServer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/local_server.h"

namespace lanxiu {

// What a later start sends, and what the running program answers once it has come
// to the front. Nothing else is ever read from or written to a connection. A start
// without paths sends kHandOverMessage alone; one with paths sends kHandOverWithPaths,
// the number of paths in decimal and a line feed, then each path in UTF-8 ended by a
// zero byte. Every path is absolute: the later start resolved it against its own
// working folder.
inline constexpr char kHandOverMessage[] = "lanxiu hand-over 1\n";
inline constexpr char kHandOverWithPaths[] = "lanxiu hand-over 2\n";
inline constexpr char kHandOverAnswer[] = "lanxiu in front 1\n";
// A hand-over longer than this, or with more paths, is let go unanswered: no command
// line of a real start comes near it.
inline constexpr int kHandOverLongest = 1 << 20;
inline constexpr int kHandOverMostPaths = 65536;

// The bytes that a start with paths sends (kHandOverMessage where there are none).
QByteArray HandOverMessageFor(const QStringList& paths);

using InstancePlace = LocalServerPlace;

// Derived from the settings folder's canonical path and the user's home: the same for
// every way of spelling the folder, another for another folder or user. On Unix the
// socket and its lock lie in a folder that no one else can enter (platform/local_server.h);
// where there is none, the place is empty and the program runs unguarded, as a
// predictable name in a shared folder would let another user stop or delay it. On
// Windows the lock lies in the user's temporary folder.
InstancePlace InstancePlaceFor(const QString& settingsDirectory);

// How a later start's hand-over went.
enum class HandOverOutcome {
    NoInstance,  // nothing listens under the name (none ever did, or a crashed one's socket)
    Taken,       // the running program has the message
    Unanswered,  // it let the connection go without an answer: it is ending
    Silent,      // no answer in time: a stopped or stuck program, or one still starting
    Stranger,    // another user listens there: nothing is sent to it
};

// How long a later start waits for the running program's answer, connecting included,
// before it runs in its own right.
inline constexpr int kHandOverWait = 2000;

// Connects to the running program, sends the hand-over with paths and waits for its
// answer.
[[nodiscard]] HandOverOutcome HandOver(const QString& serverName, const QStringList& paths = {});

class SingleInstance {
public:
    // bringToFront runs on this thread for every hand-over that arrives, with the later
    // start's paths (none for a plain start); false when there is no window to bring
    // forward (the program is ending), and then the later start is not answered.
    using BringToFront = std::function<bool(const QStringList& paths)>;
    SingleInstance(InstancePlace place, BringToFront bringToFront);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this start is the program's instance: it then listens for later starts
    // (from this user only) while the object lives. False only when a running instance
    // of this user's answered the hand-over: this start should end. A start that finds
    // an ending, crashed, stopped or silent instance, or another user's socket, takes the
    // name over; one that finds no private place, or something else at the name, runs
    // without listening. Returns within a few seconds whatever it finds.
    // paths are handed over to the running instance when there is one.
    [[nodiscard]] bool Claim(const QStringList& paths = {});

private:
    void Serve();

    InstancePlace place_;
    BringToFront bringToFront_;
    QLocalServer server_;
};

}  // namespace lanxiu
