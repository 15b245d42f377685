// The home page: built into the program for the web view, a page on disk for the
// browser, both overridden by their settings; and the light web view, which every build
// has (the engine's own cases are in web_engine_test.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "app/view_choice.h"
#include "platform/native_files.h"
#include "tests/toolkit_environment.h"
#include "ui/frame_commands.h"
#include "ui/web_view.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The page's visible text once it has finished loading; empty when it never does.
QString LoadedText(WebView& view, const QUrl& url) {
    QSignalSpy finished(&view, &WebView::loadFinished);
    view.setUrl(url);
    if (finished.isEmpty() && !finished.wait(30000)) return {};
    QString text;
    bool done = false;
    view.ReadText([&](const QString& t) {
        text = t;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 10000) ? text : QString();
}

TEST(HomePageAddresses, TheDefaultIsBuiltInForTheViewAndAFileForTheBrowser) {
    QTemporaryDir program, spare;
    ASSERT_TRUE(program.isValid() && spare.isValid());
    const QString beside = QUrl::fromLocalFile(program.filePath("home.html")).toString();
    const QString inSpare = QUrl::fromLocalFile(spare.filePath("home.html")).toString();
    const QString builtIn = QString::fromLatin1(kBuiltInHomePage);
    struct Case {
        const char* setting;
        QString view;     // what the web view shows
        QString browser;  // what the banner opens, with no page beside the program
    };
    const Case cases[] = {
        {"", builtIn, inSpare},
        {"home.html", builtIn, inSpare},
        {"guide.html", QUrl::fromLocalFile(program.filePath("guide.html")).toString(),
         QUrl::fromLocalFile(program.filePath("guide.html")).toString()},
        {"https://example.org/x", "https://example.org/x", "https://example.org/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const QString setting = QString::fromLatin1(c.setting);
        EXPECT_EQ(ResolveHomePage(setting, program.path()), c.view);
        EXPECT_EQ(ResolveBannerLink(setting, program.path(), spare.path()), c.browser);
    }
    // Once the page is beside the program, the browser opens that copy.
    QFile page(program.filePath("home.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    EXPECT_EQ(ResolveBannerLink("", program.path(), spare.path()), beside);
    EXPECT_EQ(ResolveBannerLink("https://example.org/x", program.path(), spare.path()),
              "https://example.org/x");
}

// A program directory without home.html, as when the page beside the program was lost.
class NoPageBesideTheProgramTest : public MainWindowTest {
protected:
    void SetUp() override {
        program.settingsDirectory = dir.filePath("user-data");
        MainWindowTest::SetUp();
    }
};

TEST_F(NoPageBesideTheProgramTest, TheViewShowsTheBuiltInPage) {
    ASSERT_FALSE(QFile::exists(dir.filePath("home.html")));
    WebView& view = *window->首页超文本浏览框;
    EXPECT_EQ(view.url(), QUrl(QString::fromLatin1(kBuiltInHomePage)));
    const QString text = LoadedText(view, view.url());
    EXPECT_TRUE(text.contains(QStringLiteral("岚岫加密"))) << text.toStdString();
    EXPECT_EQ(view.title(), QStringLiteral("岚岫加密 · 使用说明"));
}

TEST_F(NoPageBesideTheProgramTest, TheBannerOpensACopyOfTheBuiltInPageInTheSettingsFolder) {
    QTest::mouseClick(window->图形按钮3, Qt::LeftButton);
    const QString copy = dir.filePath("user-data/home.html");
    ASSERT_EQ(desktop.openedUrls.size(), 1u);
    EXPECT_EQ(desktop.openedUrls[0], QUrl::fromLocalFile(copy).toString());
    const QByteArray builtIn = ReadAll(QStringLiteral(":/assets/home.html"));
    ASSERT_FALSE(builtIn.isEmpty());
    EXPECT_EQ(ReadAll(copy), builtIn);
    EXPECT_FALSE(QFile::exists(dir.filePath("home.html")));
}

// The light view: the built-in page and local pages in the view, everything remote in
// the user's browser, and nothing fetched from the network.
TEST(LightWebView, ShowsLocalPagesAndHandsEverythingRemoteToTheBrowser) {
    FakeDesktop desktop;
    QWidget parent;
    std::unique_ptr<WebView> view(MakeLightWebView(&parent, desktop));
    auto* browser = view->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);

    const QString home = LoadedText(*view, QUrl(QString::fromLatin1(kBuiltInHomePage)));
    EXPECT_TRUE(home.contains(QStringLiteral("岚岫加密"))) << home.toStdString();
    EXPECT_EQ(view->title(), QStringLiteral("岚岫加密 · 使用说明"));

    // A local page linked from the shown one opens in the view.
    QTemporaryDir dir;
    QFile page(dir.filePath("guide.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Guide</title></head><body><p>\xe6\x8c\x87\xe5\x8d\x97 "
               "<a href=\"https://example.org/more\">more</a></p></body></html>");
    page.close();
    const QUrl guide = QUrl::fromLocalFile(dir.filePath("guide.html"));
    EXPECT_TRUE(LoadedText(*view, guide).contains(QStringLiteral("指南")));
    QSignalSpy finished(view.get(), &WebView::loadFinished);
    emit browser->anchorClicked(QUrl(QStringLiteral("guide.html")));  // relative to the page
    EXPECT_EQ(view->url(), guide);
    EXPECT_TRUE(finished.wait(5000));
    EXPECT_TRUE(desktop.openedUrls.empty());

    // A clicked remote link goes to the browser; the view stays where it was.
    emit browser->anchorClicked(QUrl(QStringLiteral("https://example.org/more")));
    EXPECT_EQ(desktop.openedUrls, std::vector<QString>{"https://example.org/more"});
    EXPECT_EQ(view->url(), guide);

    // A remote address given to the view is offered as a link, not fetched.
    const QString offered = LoadedText(*view, QUrl(QStringLiteral("https://example.org/x")));
    EXPECT_TRUE(offered.contains(QStringLiteral("https://example.org/x"))) << offered.toStdString();
    EXPECT_EQ(desktop.openedUrls.size(), 1u);
    emit browser->anchorClicked(QUrl(QStringLiteral("https://example.org/x")));
    EXPECT_EQ(desktop.openedUrls.back(), QStringLiteral("https://example.org/x"));

    // A local page that is not there says so in the view.
    QSignalSpy missing(view.get(), &WebView::loadFinished);
    view->setUrl(QUrl::fromLocalFile(dir.filePath("gone.html")));
    ASSERT_TRUE(missing.wait(5000));
    EXPECT_FALSE(missing.takeFirst().at(0).toBool());
}

// The built-in page as the light view lays it out in the window: no line of text over
// another, the page's own style read to its end (the banner's title white on blue, the
// headings in the page's blue), and the text with its scroll bar inside the window.
TEST_F(NoPageBesideTheProgramTest, TheLightViewLaysTheHomePageOutCleanly) {
    WebView& view = *window->首页超文本浏览框;
    ASSERT_FALSE(LoadedText(view, view.url()).isEmpty());
    auto* browser = view.findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    QTextDocument& page = *browser->document();
    page.setTextWidth(browser->viewport()->width());
    // Lines of a paragraph lie apart by more than a fifth of their text's size, as the page
    // asks (20 px for 12 px text): Chinese characters fill their whole height, and closer
    // lines run into one another.
    int spaced = 0;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i + 1 < layout->lineCount(); ++i, ++spaced) {
            QTextCursor at(block);
            at.setPosition(block.position() + layout->lineAt(i).textStart() + 1);
            const int size = QFontInfo(at.charFormat().font()).pixelSize();
            const qreal apart = layout->lineAt(i + 1).y() - layout->lineAt(i).y();
            EXPECT_GE(apart, 1.2 * size) << block.text().toStdString();
        }
    }
    EXPECT_GT(spaced, 20);
    const auto colourOf = [&](const QString& text) {
        const QTextCursor found = page.find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        return found.charFormat().foreground().color();
    };
    EXPECT_EQ(colourOf(QStringLiteral("文件加密 · 文件夹加密")), QColor("#d7e5fc"));
    EXPECT_EQ(colourOf(QStringLiteral("安全提示")), QColor("#2c59b4"));
    const QPoint right = browser->mapTo(window.get(), QPoint(browser->width(), 0));
    EXPECT_LE(right.x(), window->width());
}

// Which view the home page wants: the engine only for a remote page, or on the user's
// request in the settings file, which is read without regard to case.
TEST(HomePageView, TheEngineOnlyForARemotePageOrOnRequest) {
    struct Case {
        const char* file;  // the settings file's content; null: no file
        ViewRequest request;
        bool builtInWantsEngine, remoteWantsEngine;
    };
    const Case cases[] = {
        {nullptr, ViewRequest::Automatic, false, true},
        {"[\xc3\xdc\xc2\xeb]\r\n\xd7\xb4\xcc\xac=A1234567\r\n", ViewRequest::Automatic, false, true},
        {"[HomePage]\r\nView=engine\r\n", ViewRequest::Engine, true, true},
        {"[homepage]\nview = Light\n", ViewRequest::Light, false, false},
        {"[HomePage]\nView=chromium\n", ViewRequest::Automatic, false, true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        const QString path = dir.filePath(QStringLiteral("vorna.DAT"));
        QFile::remove(path);
        if (c.file != nullptr) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
        }
        const ViewRequest request = ReadViewRequest(NativePath(path));
        EXPECT_EQ(request, c.request);
        EXPECT_EQ(EngineWanted(QString::fromLatin1(kBuiltInHomePage), request), c.builtInWantsEngine);
        EXPECT_EQ(EngineWanted(QStringLiteral("file:///opt/guide.html"), request), c.builtInWantsEngine);
        EXPECT_EQ(EngineWanted(QStringLiteral("https://example.org/x"), request), c.remoteWantsEngine);
        // Where no engine is installed, every choice is the light view.
        EXPECT_EQ(ChooseEnginePlugin(QStringLiteral("https://example.org/x"), request, QString()),
                  QString());
    }
}

}  // namespace
}  // namespace lanxiu
