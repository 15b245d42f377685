// Whole-command figures as a user waits for them: from the click on 加密 or 解密 to
// the final status text, for a file of the given size (MiB, default 256), with the
// program's peak memory during each command. Runs the real window offscreen with the
// scripted desktop confirming the proposed paths. Beside the window's decrypt, the
// streamed decrypt of lanxiu-file on the same container, for comparison.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "app/wiring.h"
#include "filecrypt/file_flow.h"
#include "fileio/whole_file.h"
#include "platform/fake/fake_desktop.h"
#include "platform/text.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace {

// Returns the number on the first line that begins with key. The key must include its colon: for
// "VmHWM:  262144 kB", std::stol gets the rest, skips the blanks, stops at the unit and gives
// 262144. Returns -1 when no line matches.
long ProcStatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return -1;
}

// Starts a new peak-memory window (Linux: writing 5 to clear_refs resets VmHWM).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
    // The platform and the attribute below must be set before QApplication is constructed, since
    // its constructor acts on both.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argc and argv, so argv[1] is the size
    // in MiB and argv[2] the number of runs.
    const long mib = argc > 1 ? std::stol(argv[1]) : 256;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;

    QTemporaryDir dir(QDir::currentPath() + "/bench-XXXXXX");
    const QString input = dir.filePath("input.bin");
    {
        // The block closes the file, and so flushes it, before any command reads it. The fixed
        // seed gives the same content each time.
        QFile f(input);
        f.open(QIODevice::WriteOnly);
        std::mt19937_64 rng(1);
        std::string chunk(1 << 20, '\0');
        for (long i = 0; i < mib; ++i) {
            for (std::size_t k = 0; k < chunk.size(); k += 8) {
                const auto v = rng();
                std::memcpy(&chunk[k], &v, 8);
            }
            f.write(chunk.data(), static_cast<qint64>(chunk.size()));
        }
    }

    lanxiu::FakeDesktop desktop;
    lanxiu::Program program{desktop, dir.path()};
    lanxiu::MainWindow window(desktop);
    program.mainWindow = &window;
    lanxiu::ConnectEvents(&window, program);
    lanxiu::RunCreatedHandler(&window, program);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    window.通用对话框1.setFileName(input);
    const QString password = QStringLiteral("测试密码 bench");
    window.密码编辑框->setText(password);
    window.密码编辑框1->setText(password);
    // Taken with the window up but before any command, so a peak less this figure is what a
    // command adds.
    const long baseline = ProcStatusKb("VmRSS:");
    std::printf("file %ld MiB, %d runs, resident before the commands %ld MiB\n", mib, runs,
                baseline / 1024);

    for (int run = 1; run <= runs; ++run) {
        window.文件名编辑框->setText(input);
        // Queued before the click, because mouseClick delivers its events before it returns and
        // the handler needs the answer by then.
        desktop.saveAnswers.push_back(dir.filePath("container.bin"));
        // Stands before the timer so that its write is not timed. The peak falls to the current
        // resident size, not to zero.
        ResetPeak();
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(window.加密, Qt::LeftButton);
        // Time, peak and status are read as soon as mouseClick returns, so they cover the whole
        // command only while the handler returns after the work is done.
        const double enc = t.elapsed() / 1000.0;
        const long encPeak = ProcStatusKb("VmHWM:");
        const QString encStatus = window.状态栏->text();

        // Decrypts what this run's encryption has just written, so the two commands cannot change
        // places.
        window.文件名编辑框->setText(dir.filePath("container.bin"));
        desktop.saveAnswers.push_back(dir.filePath("restored.bin"));
        ResetPeak();
        t.restart();
        QTest::mouseClick(window.解密, Qt::LeftButton);
        const double dec = t.elapsed() / 1000.0;
        const long decPeak = ProcStatusKb("VmHWM:");
        const QString decStatus = window.状态栏->text();
        // Removed after the timing, so that the next decrypt also starts without an existing
        // output.
        QFile::remove(dir.filePath("restored.bin"));

        ResetPeak();
        t.restart();
        const lanxiu::FileOutcome cli = lanxiu::DecryptContainer(
            lanxiu::NativePath(dir.filePath("container.bin")),
            lanxiu::NativePath(dir.filePath("restored.bin")), lanxiu::EncodeGbk(password),
            lanxiu::OutputRule::RefuseInput);
        const double cliDec = t.elapsed() / 1000.0;
        const long cliPeak = ProcStatusKb("VmHWM:");
        // The factor 1.048576 turns MiB into millions of bytes: 256 MiB is 268.4 MB, which in 2 s
        // gives 134 MB/s.
        std::printf(
            "run %d: encrypt %.2f s (%.0f MB/s) peak %ld MiB [%s]; decrypt %.2f s (%.0f MB/s) "
            "peak %ld MiB [%s]; lanxiu-file's decrypt %.2f s (%.0f MB/s) peak %ld MiB [%s]\n",
            run, enc, mib * 1.048576 / enc, encPeak / 1024, qPrintable(encStatus), dec,
            mib * 1.048576 / dec, decPeak / 1024, qPrintable(decStatus), cliDec,
            mib * 1.048576 / cliDec, cliPeak / 1024,
            cli == lanxiu::FileOutcome::Done ? "done" : "failed");
        // Above 1 the window is the slower: 3 s against 2 s prints 1.50x.
        std::printf("run %d: the window's decrypt over lanxiu-file's: %.2fx\n", run, dec / cliDec);
        QFile::remove(dir.filePath("restored.bin"));
    }
    return 0;
}
