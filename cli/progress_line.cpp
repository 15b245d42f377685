#include "cli/progress_line.h"

#include <chrono>

namespace lanxiu::cli {

std::string ProgressLineText(std::string_view working, int percent) {
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    std::string text = "\r";
    text.append(working);
    text.push_back(' ');
    text.append(number);
    return text;
}

ProgressLine::ProgressLine(const Terminal& terminal, std::FILE* stream, std::string_view working,
                           const WorkProgress& progress)
    : terminal_(terminal), stream_(stream), working_(working), progress_(progress) {
    Show();
    updater_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(kProgressLineTick),
                               [this] { return finished_; }))
            Show();
    });
}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) return;
        finished_ = true;
    }
    wake_.notify_one();
    updater_.join();
    Show();
    terminal_.Print(stream_, "\n");
    std::fflush(stream_);
}

// Writes the line when its percentage has changed. Called by the updater, and by the
// constructor and Finish when the updater does not run.
void ProgressLine::Show() {
    const int percent = progress_.Percent();
    if (percent == shown_) return;
    shown_ = percent;
    terminal_.Print(stream_, ProgressLineText(working_, percent));
    std::fflush(stream_);
}

}  // namespace lanxiu::cli
