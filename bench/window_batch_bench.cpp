// The file page's batch against the same files one by one through the page's
// single-file commands, as a user waits for them: from the click on 加密 or 解密 to the
// final status text, the real window offscreen with the scripted desktop answering its
// dialogs. By default 1,000 files of 4 KiB and 10 files of 100 MiB. Prints the times,
// how many times faster the batch is, and beside the small files' batch the key
// derivation's time × files / cores, which it should approach.
//
//   bench_window_batch [SMALL_FILES [BIG_FILES [BIG_MIB]]]
//
// Works in a folder made under the current one and removed at the end.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "app/wiring.h"
#include "filecrypt/batch.h"
#include "filecrypt/file_commands.h"
#include "platform/fake/fake_desktop.h"
#include "runtime/cipher_file.h"
#include "runtime/cipher_file_format.h"
#include "runtime/crypto_core.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace {

QStringList MakeFiles(const QString& folder, int count, qint64 size, std::mt19937_64& rng) {
    QDir().mkpath(folder);
    QStringList made;
    std::string chunk(static_cast<std::size_t>(std::min<qint64>(size, 1 << 20)), '\0');
    for (int i = 0; i < count; ++i) {
        const QString path = QDir::toNativeSeparators(folder + QStringLiteral("/f%1.bin").arg(i, 5, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        for (qint64 left = size; left > 0; left -= static_cast<qint64>(chunk.size())) {
            for (char& c : chunk) c = static_cast<char>(rng());
            f.write(chunk.data(), std::min<qint64>(left, static_cast<qint64>(chunk.size())));
        }
        made.append(path);
    }
    return made;
}

struct Page {
    lanxiu::FakeDesktop& desktop;
    lanxiu::Program& program;
    lanxiu::MainWindow& window;

    // Seconds for the click; the status text after it.
    double Click(bool encrypt, QString& status) {
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(encrypt ? window.加密 : window.解密, Qt::LeftButton);
        status = window.状态栏->text();
        return t.elapsed() / 1000.0;
    }
    // Each file through the single-file command, its save dialog answered with out/name.
    double OneByOne(const QStringList& files, const QString& out, bool encrypt, int& done) {
        QDir().mkpath(out);
        done = 0;
        double total = 0;
        const QString ok = QString::fromUtf8(encrypt ? "加密：创建加密文件成功！" : "解密：创建解密文件成功！");
        for (const QString& file : files) {
            window.文件名编辑框->setText(file);
            window.通用对话框1.setFileName(file);
            desktop.saveAnswers.push_back(out + QDir::separator() + QFileInfo(file).fileName());
            QString status;
            total += Click(encrypt, status);
            if (status == ok) ++done;
        }
        return total;
    }
    double Batch(const QStringList& files, const QString& out, bool encrypt, QString& status) {
        QDir().mkpath(out);
        lanxiu::TakeFileBatch(program, files);
        desktop.folderAnswers.push_back(out);
        desktop.messages.clear();
        const double seconds = Click(encrypt, status);
        // The failures' list, where there were any: a figure of a failed batch is none.
        if (!desktop.messages.empty())
            std::printf("  failures: %s\n", qPrintable(desktop.messages.back().details.left(400)));
        return seconds;
    }
};

QStringList In(const QString& folder, const QStringList& files) {
    QStringList moved;
    for (const QString& file : files)
        moved.append(QDir::toNativeSeparators(folder + QLatin1Char('/') + QFileInfo(file).fileName()));
    return moved;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int big = argc > 2 ? std::atoi(argv[2]) : 10;
    const qint64 bigMib = argc > 3 ? std::atoll(argv[3]) : 100;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    QTemporaryDir dir(QDir::currentPath() + "/bench-window-batch-XXXXXX");
    if (!dir.isValid()) return 1;
    lanxiu::FakeDesktop desktop;
    lanxiu::Program program{desktop, QDir::toNativeSeparators(dir.path())};
    lanxiu::MainWindow window(desktop);
    program.mainWindow = &window;
    lanxiu::LinkCommands(program);
    lanxiu::ConnectEvents(&window, program);
    lanxiu::RunCreatedHandler(&window, program);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    const QString password = QStringLiteral("批量 bench");
    window.密码编辑框->setText(password);
    window.密码编辑框1->setText(password);
    Page page{desktop, program, window};

    // The key derivation that each container's stream runs: the least of a few.
    double derivation = 1e9;
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t cost = std::uint64_t{1} << (14 + lanxiu::StreamLevel);
        std::uint8_t salt[lanxiu::cipher_file_format::kSaltSize] = {};
        std::uint8_t key[32];
        QElapsedTimer kdf;
        kdf.start();
        if (!lanxiu::crypto::ScryptDerive("bench", salt, cost, lanxiu::cipher_file_format::kScryptR,
                                          lanxiu::cipher_file_format::kScryptP, key))
            return 1;
        derivation = std::min(derivation, kdf.elapsed() / 1000.0);
    }

    std::mt19937_64 rng(1);
    const struct {
        const char* name;
        int count;
        qint64 size;
    } sets[] = {{"small", small, 4096}, {"big", big, bigMib << 20}};
    std::printf("window batch vs one by one, %u cores, %u workers for the small set, one key "
                "derivation %.3f s\n",
                cores, lanxiu::BatchWorkers(static_cast<std::size_t>(small), cores), derivation);
    for (const auto& set : sets) {
        // One file is no batch: the page takes it as its file, the single-file road.
        if (set.count < 2) continue;
        const QString base = dir.filePath(QString::fromUtf8(set.name));
        const QStringList files = MakeFiles(base + "/plain", set.count, set.size, rng);
        if (files.size() != set.count) return 1;
        int doneEnc = 0, doneDec = 0;
        const double encOne = page.OneByOne(files, base + "/one-enc", true, doneEnc);
        const double decOne = page.OneByOne(In(base + "/one-enc", files), base + "/one-dec", false, doneDec);
        QString encStatus, decStatus;
        const double encBatch = page.Batch(files, base + "/batch-enc", true, encStatus);
        const double decBatch =
            page.Batch(In(base + "/batch-enc", files), base + "/batch-dec", false, decStatus);
        std::printf("%s: %d files of %lld KiB\n", set.name, set.count,
                    static_cast<long long>(set.size / 1024));
        std::printf("  encrypt: one by one %.2f s (%d done), batch %.2f s [%s], batch %.2fx faster\n",
                    encOne, doneEnc, encBatch, qPrintable(encStatus), encOne / encBatch);
        std::printf("  decrypt: one by one %.2f s (%d done), batch %.2f s [%s], batch %.2fx faster\n",
                    decOne, doneDec, decBatch, qPrintable(decStatus), decOne / decBatch);
        if (set.size == 4096)
            std::printf("  key derivation x files / cores: %.2f s\n",
                        derivation * set.count / cores);
        QDir(base).removeRecursively();
    }
    return 0;
}
