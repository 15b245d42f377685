#pragma once
// One running program per settings folder and user. Two copies that share a settings
// file would each keep their own idea of it and of the folders they locked; so a later
// start hands over to the running one, which comes to the front, and ends.
//
// The settings folder decides what "the same program" is: two portable copies in
// different folders are different programs, an installed program is one per user.
//
//   SingleInstance instance(InstancePlaceFor(program.settingsDirectory), bringToFront);
//   if (!instance.Claim()) return 0;  // the running program took over
#include <QLocalServer>
#include <QString>
#include <functional>

#include "platform/local_server.h"

namespace lanxiu {

// What a later start sends, and what the running program answers once it has come
// to the front. Nothing else is ever read from or written to a connection.
inline constexpr char kHandOverMessage[] = "lanxiu hand-over 1\n";
inline constexpr char kHandOverAnswer[] = "lanxiu in front 1\n";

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

// Connects to the running program, sends the hand-over and waits for its answer.
[[nodiscard]] HandOverOutcome HandOver(const QString& serverName);

class SingleInstance {
public:
    // bringToFront runs on this thread for every hand-over that arrives; false when
    // there is no window to bring forward (the program is ending), and then the later
    // start is not answered.
    SingleInstance(InstancePlace place, std::function<bool()> bringToFront);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this start is the program's instance: it then listens for later starts
    // (from this user only) while the object lives. False only when a running instance
    // of this user's answered the hand-over: this start should end. A start that finds
    // an ending, crashed, stopped or silent instance, or another user's socket, takes the
    // name over; one that finds no private place, or something else at the name, runs
    // without listening. Returns within a few seconds whatever it finds.
    [[nodiscard]] bool Claim();

private:
    void Serve();

    InstancePlace place_;
    std::function<bool()> bringToFront_;
    QLocalServer server_;
};

}  // namespace lanxiu
