#include "ui/background_work.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/desktop.h"
#include "ui/command_helpers.h"
#include "ui/main_window.h"

namespace lanxiu {
namespace {

// Swallows the input meant for the window's controls while it lives, so that the local
// event loop, which keeps the window painting, starts no second command and lets no box
// change under the work. The controls keep their look: disabling them would grey the
// whole window for the length of the work, and take the focus out of the password box.
// What moves, minimises and closes the window still works; a close then waits. Esc, to
// whichever of the window's controls it goes, asks the work to stop.
class InputBarrier : public QObject {
public:
    InputBarrier(MainWindow& window, WorkProgress& progress)
        : window_(window),
          progress_(progress),
          passing_{window.标题条, window.启动窗口最小化按钮, window.启动窗口关闭按钮} {
        qApp->installEventFilter(this);
    }
    ~InputBarrier() override { qApp->removeEventFilter(this); }
    InputBarrier(const InputBarrier&) = delete;
    InputBarrier& operator=(const InputBarrier&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsInput(event)) return false;
        // The platform's window receives the input first and hands it to the control
        // under the pointer or with the focus; the control is where it stops.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != &window_) return false;
        if (event->type() == QEvent::KeyPress &&
            static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            progress_.RequestStop();
            return true;
        }
        for (const QWidget* passing : passing_)
            if (widget == passing) return false;
        // Alt+F4 unanswered reaches the system, which turns it into a close request.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->key() == Qt::Key_F4 && key->modifiers() == Qt::AltModifier) return false;
        }
        return true;
    }

private:
    static bool IsInput(const QEvent* event) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::InputMethod:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::NativeGesture:
                return true;
            default:
                return false;
        }
    }

    MainWindow& window_;
    WorkProgress& progress_;
    const QWidget* passing_[3];
};

// Waits for the worker on every way out: a running std::thread that is destroyed ends
// the program.
class Joined {
public:
    explicit Joined(std::thread& thread) : thread_(thread) {}
    ~Joined() {
        if (thread_.joinable()) thread_.join();
    }
    Joined(const Joined&) = delete;
    Joined& operator=(const Joined&) = delete;

private:
    std::thread& thread_;
};

// A close asked for while the work runs: the window closes once the work has ended
// either way; the user chooses whether the work stops first, as with Esc. Waiting is the
// safe answer, and what Esc on the question gives.
constexpr char kCloseQuestion[] =
    "文件还没有处理完。要停止这项工作并关闭程序吗？\n"
    "停止时不会留下写了一半的文件，原来的文件保持不变；也可以等它完成后再关闭。";
constexpr char kStopAndClose[] = "停止并关闭";
constexpr char kCloseWhenDone[] = "完成后关闭";

class CloseQuestion {
public:
    CloseQuestion(MainWindow& window, WorkProgress& progress, std::string_view workingText)
        : window_(window) {
        const QString text =
            QString::fromUtf8(workingText.data(), static_cast<qsizetype>(workingText.size())) +
            QStringLiteral("\n\n") + QString::fromUtf8(kCloseQuestion);
        window.OnCloseWhileHeld([&window, &progress, text] {
            if (window.desktop().Ask(&window, text, QString::fromUtf8(kStopAndClose),
                                     QString::fromUtf8(kCloseWhenDone)))
                progress.RequestStop();
        });
    }
    ~CloseQuestion() { window_.OnCloseWhileHeld({}); }
    CloseQuestion(const CloseQuestion&) = delete;
    CloseQuestion& operator=(const CloseQuestion&) = delete;

private:
    MainWindow& window_;
};

std::function<void(WorkProgress&)>& ProgressWatcher() {
    static std::function<void(WorkProgress&)> watcher;
    return watcher;
}

BackgroundWork::WorkerStarter& Starter() {
    static BackgroundWork::WorkerStarter starter;
    return starter;
}

std::thread StartWorker(std::function<void()> body) {
    if (Starter()) return Starter()(std::move(body));
    return std::thread(std::move(body));
}

}  // namespace

void BackgroundWork::WatchProgress(std::function<void(WorkProgress&)> watcher) {
    ProgressWatcher() = std::move(watcher);
}

void BackgroundWork::StartWorkersWith(WorkerStarter starter) { Starter() = std::move(starter); }

// The percentage joins the working text rather than a bar laid over the label: the label
// is one line of 16 pixels that a bar would cover, working text and all, and a screen
// reader reads the label's text.
QString WorkingText(std::string_view working, int percent) {
    return QString::fromUtf8(working.data(), static_cast<qsizetype>(working.size())) +
           QStringLiteral(" %1%").arg(percent);
}

BackgroundWork::BackgroundWork(MainWindow& window, QLabel* status)
    : window_(window), status_(status), holding_(window.Hold()) {}

BackgroundWork::~BackgroundWork() {
    if (holding_) window_.Release();
}

bool BackgroundWork::CloseRequested() const { return window_.CloseDeferred(); }

bool BackgroundWork::RunOnWorker(std::string_view workingText, bool continuing,
                                 const std::function<void(WorkProgress&)>& work) {
    WorkProgress progress;
    if (continuing) progress.Start(total_, done_);
    if (ProgressWatcher()) ProgressWatcher()(progress);
    const auto showProgress = [&] {
        const QString text = WorkingText(workingText, progress.Percent());
        if (status_->text() != text) status_->setText(text);
    };
    showProgress();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, showProgress);
    ticker.start(kProgressTick);
    const InputBarrier barrier(window_, progress);
    const CloseQuestion question(window_, progress, workingText);
    const BusyPointer pointer(BusyPointer::Wait::InBackground);

    QEventLoop loop;
    std::exception_ptr failure;
    std::function<void()> body = [&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued into the loop's thread: posted before exec() starts, it still ends it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    std::thread worker;
    bool started = true;
    try {
        worker = StartWorker(std::move(body));
    } catch (const std::system_error&) {
        // The system has no thread to give: the command names the outcome, and the
        // exception must not leave through the slot that runs the command.
        started = false;
    }
    if (started) {
        const Joined joined(worker);
        // QCoreApplication::exit() ends every running loop, this one too, before the work
        // has ended: the join then waits without painting, as the program ends anyway.
        loop.exec();
        total_ = progress.Total();
        done_ = progress.Done();
    }
    // The percentage belongs to the work; until the command shows its outcome (or asks
    // where to write), the status says what the command is doing. Said when the command
    // began, and the percentage is not read out.
    SetStatusSilently(status_, workingText);
    if (failure) std::rethrow_exception(failure);
    return started;
}

}  // namespace lanxiu
