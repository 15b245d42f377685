// The Qt desktop's file dialogs leave nothing of the user's files behind: they never open a
// file to tell its type or icon, and they write no history into Qt's settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "platform/qt/file_dialogs.h"
#include "platform/qt/qt_desktop.h"

// Failures show texts as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace lanxiu {
namespace {

const QByteArray kPngStart("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

void Write(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The type and icon of a file come from its name: a picture's bytes behind a bare name
// say nothing, a picture's name over plain text says picture.
TEST(NameOnlyIconProvider, TellsTypesByNameNotByContent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Write(dir.filePath("picture"), kPngStart);
    Write(dir.filePath("notes.png"), "plain words");
    const QString png = QMimeDatabase().mimeTypeForName("image/png").comment();
    // Qt's own provider reads the bare name's bytes: the fixture is one that it sniffs.
    ASSERT_EQ(QFileIconProvider().type(QFileInfo(dir.filePath("picture"))), png);

    NameOnlyIconProvider provider;
    EXPECT_NE(provider.type(QFileInfo(dir.filePath("picture"))), png);
    EXPECT_EQ(provider.type(QFileInfo(dir.filePath("notes.png"))), png);
    EXPECT_EQ(provider.type(QFileInfo(dir.path())),
              QFileIconProvider().type(QFileInfo(dir.path())));  // a folder by its kind
    EXPECT_FALSE(provider.icon(QFileInfo(dir.filePath("picture"))).isNull());
}

// Shows the backend's open dialog over a folder and closes it once it has listed the folder,
// with Qt's settings pointed at a folder of the test's own.
class QtDesktopDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(files.isValid() && settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        Write(files.filePath("picture"), kPngStart);
        Write(files.filePath("program"), QByteArray("\x7f" "ELF\x02\x01\x01", 7));
    }

    // The type column of each file as the dialog showed it.
    std::map<QString, QString> ShowAndClose() {
        std::map<QString, QString> types;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            auto* model = dialog->findChild<QFileSystemModel*>();
            if (model) {
                for (const char* name : {"picture", "program"}) {
                    const QString path = files.filePath(name);
                    // Types arrive from the model's own thread.
                    const bool listed = QTest::qWaitFor(
                        [&] { return !model->type(model->index(path)).isEmpty(); }, 10000);
                    if (listed) types[name] = model->type(model->index(path));
                }
            }
            dialog->reject();
        });
        QtDesktop desktop;
        EXPECT_EQ(desktop.OpenFilesDialog(nullptr, QStringLiteral("打开"), files.filePath("picture")),
                  std::nullopt);
        return types;
    }

    QTemporaryDir files;
    QTemporaryDir settings;
};

TEST_F(QtDesktopDialogTest, TheDialogOpensNoFileAndWritesNoSettings) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows shows the system's own dialogs, made afresh for each use: the "
                    "shell lists the files, and their history goes to the registry";
#endif
#ifdef __linux__
    // Every open of a file in the folder, by anyone, as the kernel reports it.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, files.path().toLocal8Bit().constData(), IN_OPEN | IN_ACCESS), 0);
#endif
    const auto types = ShowAndClose();
    ASSERT_EQ(types.size(), 2u) << "the dialog listed the folder";
    EXPECT_NE(types.at("picture"), QMimeDatabase().mimeTypeForName("image/png").comment());
    EXPECT_EQ(types.at("picture"), types.at("program"));  // neither told apart by its bytes
#ifdef __linux__
    alignas(inotify_event) char buffer[4096];
    std::vector<std::string> opened;
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0 && !(e->mask & IN_ISDIR)) opened.emplace_back(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    EXPECT_TRUE(opened.empty()) << "opened: " << ::testing::PrintToString(opened);
#endif
    std::vector<QString> written;
    for (QDirIterator it(settings.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        written.push_back(it.next());
    EXPECT_TRUE(written.empty()) << written.front().toStdString();
    // Nor in the registry, where Qt keeps its settings on Windows.
    EXPECT_FALSE(QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                     .value(QStringLiteral("FileDialog/lastVisited"))
                     .toString()
                     .contains(QFileInfo(files.path()).fileName()));
}

// Before anything has been chosen, the open dialog shows the user's documents, not the
// working folder (for a program started from a menu, its own folder).
TEST_F(QtDesktopDialogTest, TheFirstDialogShowsTheDocuments) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' own dialog is asked for the same folder, and shows it itself";
#endif
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    const QString documents = home.filePath("Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_NE(QDir::currentPath(), documents);
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = dialog->directory().absolutePath();
        dialog->reject();
    });
    QtDesktop desktop;
    EXPECT_EQ(desktop.OpenFilesDialog(nullptr, QStringLiteral("打开"), QString()), std::nullopt);
    qputenv("HOME", savedHome);
    if (savedConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", savedConfig);
    EXPECT_EQ(shown, documents);
}

}  // namespace
}  // namespace lanxiu
