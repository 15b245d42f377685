// Dropping a file on the file page or a folder on the folder page: the same as choosing
// it in the dialog; anything else dropped is ignored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "filecrypt/file_commands.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

class DropTest : public MainWindowTest {
protected:
    // Drags urls over the window and drops them; whether the window took the drop.
    bool Drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        enter.ignore();
        QApplication::sendEvent(window.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        QApplication::sendEvent(window.get(), &drop);
        return drop.isAccepted();
    }
    QString MakeFile(const QString& name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
        return QDir::toNativeSeparators(dir.filePath(name));
    }
    QString MakeFolder(const QString& name) {
        EXPECT_TRUE(QDir(dir.path()).mkpath(name));
        return QDir::toNativeSeparators(dir.filePath(name));
    }
};

TEST_F(DropTest, AFileDroppedOnTheFilePageIsTakenAsIfChosen) {
    const QString file = MakeFile(QStringLiteral("报告.doc"));
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(file)}));
    EXPECT_EQ(window->文件名编辑框->text(), file);
    // The save dialog's proposal names it, as after the open dialog.
    window->密码编辑框->setText("pw");
    window->密码编辑框1->setText("pw");
    desktop.saveAnswers.push_back(std::nullopt);
    QTest::mouseClick(window->加密, Qt::LeftButton);
    ASSERT_EQ(desktop.saveCalls.size(), 1u);
    EXPECT_TRUE(desktop.saveCalls[0].fileName.endsWith(QDir::toNativeSeparators(QStringLiteral("已加密文件/报告.doc"))))
        << desktop.saveCalls[0].fileName.toStdString();
}

// The file page takes local files and folders (several, or a folder, as a batch); the
// folder page one local folder.
TEST_F(DropTest, OnlyLocalThingsThatThePageTakesAreTaken) {
    const QString file = MakeFile("a.txt");
    const QString other = MakeFile("b.txt");
    const QString folder = MakeFolder("photos");
    window->文件名编辑框->setText("before");
    const QList<QList<QUrl>> refused = {
        {QUrl(QStringLiteral("https://example.org/a.txt"))},         // not a local file
        {QUrl::fromLocalFile(dir.filePath("missing.txt"))},          // nothing there
        {QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.org/b"))},
        {QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.filePath("missing.txt"))},
    };
    for (const auto& urls : refused) EXPECT_FALSE(Drop(urls)) << urls.last().toString().toStdString();
    EXPECT_EQ(window->文件名编辑框->text(), QStringLiteral("before"));
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(file), QUrl::fromLocalFile(other)}));
    EXPECT_EQ(window->文件名编辑框->text(), BatchCaption({file, other}));
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(folder)}));
    EXPECT_EQ(window->文件名编辑框->text(), BatchCaption({folder}));

    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    const QString before = window->编辑框1->text();
    EXPECT_FALSE(Drop({QUrl::fromLocalFile(file)}));  // a file on the folder page
    EXPECT_FALSE(Drop({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(MakeFolder("more"))}));
    EXPECT_EQ(window->编辑框1->text(), before);
}

TEST_F(DropTest, AFolderDroppedOnTheFolderPageIsJudgedAsIfChosen) {
    const QString folder = MakeFolder(QStringLiteral("相册"));
    QTest::mouseClick(window->主选项2, Qt::LeftButton);
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(folder)}));
    EXPECT_EQ(window->编辑框1->text(), folder);
    EXPECT_EQ(window->编辑框2->text(), QStringLiteral(" 该文件夹可以加密！"));
    EXPECT_TRUE(window->加密文件夹->isEnabled());
}

}  // namespace
}  // namespace lanxiu
