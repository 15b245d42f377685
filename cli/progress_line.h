#pragma once
// lanxiu-file's progress line: the working text and the percentage done, rewritten in
// place on a terminal while the work runs on the main thread.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cli/terminal.h"
#include "runtime/progress.h"

namespace lanxiu::cli {

// How often the line is brought up to date, in milliseconds.
inline constexpr int kProgressLineTick = 100;

// One state of the line: a carriage return, the working text and the percentage in
// three places ("加密：正在加密，请稍等...  42%"). Every state is as long as every
// other, so that rewriting the line never leaves characters of an earlier state behind,
// also when a second step counts from 0 again.
std::string ProgressLineText(std::string_view working, int percent);

// Shows the line on stream at once and keeps it up to date from a thread of its own
// until Finish, which ends the line so that the outcome that follows stands on its own.
// Nothing else may write to stream meanwhile.
class ProgressLine {
public:
    ProgressLine(const Terminal& terminal, std::FILE* stream, std::string_view working,
                 const WorkProgress& progress);
    // Finishes the line: on every way out, an exception's too.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Stops the updates, shows the last percentage and ends the line. Once only; later
    // calls do nothing.
    void Finish();

private:
    void Show();

    const Terminal& terminal_;
    std::FILE* stream_;
    const std::string working_;
    const WorkProgress& progress_;
    int shown_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread updater_;
};

}  // namespace lanxiu::cli
