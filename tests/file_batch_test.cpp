// The file page's batch through the real window: several files, and a folder's tree,
// under one password into one chosen folder, with one question for taken names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "app/opened_paths.h"
#include "filecrypt/file_commands.h"
#include "filecrypt/status_texts.h"
#include "ui/main_window.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class FileBatchTest : public MainWindowTest {
protected:
    QString Path(const QString& name) const { return QDir::toNativeSeparators(dir.filePath(name)); }
    QString Make(const QString& name, const QByteArray& content) {
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(content);
        return Path(name);
    }
    QByteArray Read(const QString& name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    void Passwords(const QString& password) {
        window->密码编辑框->setText(password);
        window->密码编辑框1->setText(password);
    }
    QString Status() const { return window->状态栏->text(); }
};

TEST_F(FileBatchTest, EachFileAndAFoldersTreeGoIntoTheChosenFolderAndComeBack) {
    const QString a = Make("in/a.txt", "alpha"), b = Make(QStringLiteral("in/报告 2.doc"), "beta");
    Make("in/photos/c.jpg", "gamma");
    Make("in/photos/2024/d.jpg", "delta");
    const QStringList batch{a, b, Path("in/photos")};
    TakeFileBatch(program, batch);
    EXPECT_EQ(window->文件名编辑框->text(), BatchCaption(batch));
    Passwords(QStringLiteral("批量 pw"));
    QDir(dir.path()).mkpath("out");
    desktop.folderAnswers.push_back(Path("out"));
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Status(), QStringLiteral("加密：完成 4 个文件，失败 0 个。"));
    ASSERT_EQ(desktop.folderStarts.size(), 1u);
    EXPECT_EQ(desktop.folderStarts[0], Path("已加密文件")) << "the result folder is proposed";
    EXPECT_TRUE(desktop.saveCalls.empty()) << "one folder choice, no save dialog";
    EXPECT_TRUE(desktop.messages.empty());
    for (const char* name : {"out/a.txt", "out/报告 2.doc", "out/photos/c.jpg", "out/photos/2024/d.jpg"})
        EXPECT_TRUE(QFileInfo(dir.filePath(QString::fromUtf8(name))).isFile()) << name;
    EXPECT_NE(Read("out/a.txt"), QByteArray("alpha"));

    TakeFileBatch(program, {Path("out/a.txt"), Path(QStringLiteral("out/报告 2.doc")), Path("out/photos")});
    window->密码编辑框1->clear();  // a decrypt reads the first box alone
    QDir(dir.path()).mkpath("back");
    desktop.folderAnswers.push_back(Path("back"));
    QTest::mouseClick(window->解密, Qt::LeftButton);
    EXPECT_EQ(Status(), QStringLiteral("解密：完成 4 个文件，失败 0 个。"));
    EXPECT_EQ(Read("back/a.txt"), QByteArray("alpha"));
    EXPECT_EQ(Read(QStringLiteral("back/报告 2.doc")), QByteArray("beta"));
    EXPECT_EQ(Read("back/photos/c.jpg"), QByteArray("gamma"));
    EXPECT_EQ(Read("back/photos/2024/d.jpg"), QByteArray("delta"));
}

// Taken names are asked about once for the whole batch; a failure among the files is
// named with its reason, and all of them can be read in the message's list.
TEST_F(FileBatchTest, TakenNamesAreAskedOnceAndFailuresAreListedWithTheirReasons) {
    const QString a = Make("in/a.txt", "alpha"), b = Make("in/b.txt", "beta");
    const QString missing = Path("in/missing.txt");
    Make("out/a.txt", "kept");
    Make("out/b.txt", "kept too");
    Passwords("pw");
    const struct {
        const char* name;
        std::optional<int> answer;
        const char* status;
        const char* keptA;
    } cases[] = {
        {"no answer", std::nullopt, "加密：操作已取消。", "kept"},
        {"skip", 1, "加密：完成 0 个文件，失败 3 个。", "kept"},
        {"keep both", 2, "加密：完成 2 个文件，失败 1 个。", "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.messages.clear();
        desktop.choices.clear();
        TakeFileBatch(program, {a, b, missing});
        desktop.folderAnswers.push_back(Path("out"));
        desktop.chooseAnswers.push_back(c.answer);
        QTest::mouseClick(window->加密, Qt::LeftButton);
        EXPECT_EQ(desktop.choices.size(), 1u) << "one question for the batch";
        EXPECT_EQ(Status(), QString::fromUtf8(c.status));
        EXPECT_EQ(Read("out/a.txt"), QByteArray(c.keptA));
        if (!c.answer) {
            EXPECT_TRUE(desktop.messages.empty());
            continue;
        }
        ASSERT_EQ(desktop.messages.size(), 1u);
        const QString& details = desktop.messages[0].details;
        EXPECT_TRUE(details.contains(missing + QStringLiteral("：") + Text(status_text::kEncryptInputMissing)))
            << details.toStdString();
        EXPECT_EQ(details.contains(a), *c.answer == 1) << details.toStdString();
        // The summary first, then what failed with its reason.
        EXPECT_TRUE(desktop.messages[0].text.startsWith(Status() + QStringLiteral("\n\n")));
        EXPECT_TRUE(desktop.messages[0].text.contains(missing));
    }
    EXPECT_NE(Read("out/a (2).txt"), QByteArray("(none)")) << "kept both under a new name";
    EXPECT_NE(Read("out/b (2).txt"), QByteArray("(none)"));
}

// A batch lasts as long as the file box shows it: a typed path is one file again, and
// the open dialog's several files make a batch.
TEST_F(FileBatchTest, TheBoxDecidesBetweenOneFileAndABatch) {
    const QString a = Make("a.txt", "alpha"), b = Make("b.txt", "beta");
    desktop.openManyAnswers.push_back(QStringList{a, b});
    QTest::mouseClick(window->浏览按钮, Qt::LeftButton);
    EXPECT_EQ(window->文件名编辑框->text(), BatchCaption({a, b}));

    window->文件名编辑框->setText(Path("missing.txt"));
    Passwords("pw");
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Status(), Text(status_text::kEncryptInputMissing));
    EXPECT_TRUE(desktop.folderCalls.empty());
}

// A batch far longer than the box can hold (it cuts its text at 32,767 characters) shows
// its first paths and the count, and still runs whole. (Missing files: each fails at
// once, without a key derivation.)
TEST_F(FileBatchTest, ALongBatchShowsItsCountAndRunsWhole) {
    QStringList batch;
    for (int i = 0; i < 700; ++i)
        batch.append(Path(QStringLiteral("in/一个相当长的文件名，为了让整批的路径超过文件名框能显示的长度 %1.txt").arg(i)));
    TakeFileBatch(program, batch);
    const QString caption = window->文件名编辑框->text();
    EXPECT_LT(caption.size(), 1200);
    EXPECT_TRUE(caption.endsWith(QStringLiteral("（共 700 项）"))) << caption.toStdString();
    Passwords("pw");
    QDir(dir.path()).mkpath("out");
    desktop.folderAnswers.push_back(Path("out"));
    QTest::mouseClick(window->加密, Qt::LeftButton);
    EXPECT_EQ(Status(), QStringLiteral("加密：完成 0 个文件，失败 700 个。"));
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].details.count(QLatin1Char('\n')), 699) << "every failure listed";
}

TEST(CommandLine, PathsAreMadeAbsoluteAndUnknownOptionsRefused) {
    const QString here = QDir::toNativeSeparators(QDir::cleanPath(QDir::tempPath()));
    const auto in = [&](const QString& name) {
        return QDir::toNativeSeparators(QDir::cleanPath(QDir::tempPath() + QLatin1Char('/') + name));
    };
    const struct {
        QStringList arguments;
        CommandLine::Action action;
        QStringList paths;
    } cases[] = {
        {{}, CommandLine::Action::Open, {}},
        {{"a.txt", "sub/../b.txt"}, CommandLine::Action::Open, {in("a.txt"), in("b.txt")}},
        {{"-x"}, CommandLine::Action::Refuse, {}},
        {{"--", "-x"}, CommandLine::Action::Open, {in("-x")}},
        {{"--help"}, CommandLine::Action::Help, {}},
        {{"--add-explorer-entries"}, CommandLine::Action::AddExplorerEntries, {}},
        {{"--remove-explorer-entries"}, CommandLine::Action::RemoveExplorerEntries, {}},
        {{"-"}, CommandLine::Action::Open, {in("-")}},
    };
    for (const auto& c : cases) {
        const CommandLine read = ReadCommandLine(c.arguments, here);
        EXPECT_EQ(read.action, c.action) << c.arguments.join(' ').toStdString();
        if (read.action == CommandLine::Action::Open) {
            EXPECT_EQ(read.paths, c.paths);
        }
    }
    EXPECT_EQ(ReadCommandLine({"--frobnicate", "a"}, here).refused, QStringLiteral("--frobnicate"));
}

// Paths handed to the window (command line, a later start) open as a drop would, on the
// page that takes them; while a command holds the window they wait.
TEST_F(FileBatchTest, OpenedPathsLandOnThePageThatTakesThem) {
    const QString a = Make("a.txt", "alpha"), b = Make("b.txt", "beta");
    QDir(dir.path()).mkpath(QStringLiteral("相册"));
    const QString folder = Path(QStringLiteral("相册"));

    ASSERT_TRUE(OpenPaths(program, {folder}));
    EXPECT_TRUE(window->主选项2窗口->isVisible());
    EXPECT_EQ(window->编辑框1->text(), folder);
    EXPECT_EQ(window->编辑框2->text(), QStringLiteral(" 该文件夹可以加密！"));

    ASSERT_TRUE(OpenPaths(program, {a}));
    EXPECT_TRUE(window->主选项1窗口->isVisible());
    EXPECT_EQ(window->文件名编辑框->text(), a);

    ASSERT_TRUE(OpenPaths(program, {a, b}));
    EXPECT_EQ(window->文件名编辑框->text(), BatchCaption({a, b}));

    ASSERT_TRUE(window->Hold());
    EXPECT_FALSE(OpenPaths(program, {b}));
    window->Release();
    EXPECT_EQ(window->文件名编辑框->text(), BatchCaption({a, b}));
}

}  // namespace
}  // namespace lanxiu
