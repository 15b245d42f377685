#pragma once
// A command's long steps (reading, enciphering and writing a file) on a worker thread,
// while the GUI thread waits in a local event loop: the window keeps painting, the
// status label shows the working text with the percentage done, the window takes no
// input but for moving, minimising and closing it, and a close asked for meanwhile
// waits for the work's end, after asking the user whether to stop the work first. Esc
// asks the work to stop (WorkProgress::StopRequested): work that looks ends at its next
// block and says so in its result.
//
//   BackgroundWork work(w, w.状态栏);
//   if (work.Refused()) return;
//   const FileOutcome outcome = work.Run(kWorkingText, kNoThread, [&](WorkProgress& progress) {
//       return LongStep(..., &progress);
//   });
//
// The work may touch no widget and must not use what the GUI thread changes meanwhile:
// values that the command prepared before Run, and the progress.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "runtime/progress.h"

class QLabel;

namespace lanxiu {

class MainWindow;

// How often the status label shows the progress, in milliseconds.
inline constexpr int kProgressTick = 100;

// The working text with the percentage, as the status label shows it.
QString WorkingText(std::string_view working, int percent);

// Holds the window open for as long as it lives, the steps between Runs (a save
// dialog, the outcome text) included, so that a close waits for the whole command.
class BackgroundWork {
public:
    BackgroundWork(MainWindow& window, QLabel* status);
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Another command's work holds the window: this command must not start.
    bool Refused() const { return !holding_; }

    // The window was asked to close while the work ran: it closes when this object
    // goes, and the command should ask the user nothing more.
    bool CloseRequested() const;

    template <typename Work>
    using Result = std::invoke_result_t<Work&, WorkProgress&>;

    // Runs work(progress) on a worker thread and returns its result once it has ended.
    // An exception that the work throws is thrown here, on the GUI thread. When no
    // thread can be had (the system is out of threads or memory), the work does not run
    // and Run returns unstarted.
    template <typename Work>
    Result<Work> Run(std::string_view workingText, std::type_identity_t<Result<Work>> unstarted,
                     Work work) {
        return RunCounting(workingText, false, std::move(unstarted), std::move(work));
    }

    // Runs like Run, with the progress going on from where the last Run's ended, so that
    // a command of several steps shows one count from 0 to 100: the work advances it
    // without starting it again.
    template <typename Work>
    Result<Work> Continue(std::string_view workingText,
                          std::type_identity_t<Result<Work>> unstarted, Work work) {
        return RunCounting(workingText, true, std::move(unstarted), std::move(work));
    }

    // Tests hold a command's work part-way: watcher, while set, is handed the progress of
    // every Run before its work starts, to observe it (WorkProgress::OnAdvance). Empty
    // ends the watch.
    static void WatchProgress(std::function<void(WorkProgress&)> watcher);

    // Tests take the worker thread away: starter, while set, starts every worker in
    // place of std::thread's constructor, and may throw as it does (std::system_error).
    // Empty restores std::thread.
    using WorkerStarter = std::function<std::thread(std::function<void()>)>;
    static void StartWorkersWith(WorkerStarter starter);

private:
    template <typename Work>
    Result<Work> RunCounting(std::string_view workingText, bool continuing, Result<Work> unstarted,
                             Work work) {
        static_assert(!std::is_void_v<Result<Work>>, "the work gives its outcome");
        std::optional<Result<Work>> result;
        if (!RunOnWorker(workingText, continuing,
                         [&](WorkProgress& progress) { result.emplace(work(progress)); }))
            return unstarted;
        return std::move(*result);
    }

    // False when no worker thread could be started: the work has not run.
    bool RunOnWorker(std::string_view workingText, bool continuing,
                     const std::function<void(WorkProgress&)>& work);

    MainWindow& window_;
    QLabel* status_;
    bool holding_;
    // Where the last Run's progress ended.
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
};

}  // namespace lanxiu
