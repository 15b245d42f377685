// The web view on QtWebEngine (builds with LANXIU_WEB_VIEW=engine): its error pages speak
// Chinese, and where Chromium cannot start the program falls back to the light view
// instead of ending.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTextBrowser>

#include "tests/toolkit_environment.h"
#include "ui/web_view.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

bool IsLightView(const WebView& view) { return view.findChild<QTextBrowser*>() != nullptr; }

// The error page for an address that cannot be reached speaks Chinese, whatever the
// language of the machine that runs the program.
TEST_F(MainWindowTest, TheEnginesErrorPagesAreChinese) {
    WebView& view = *window->首页超文本浏览框;
    ASSERT_FALSE(IsLightView(view)) << "the engine did not start in the tests";
    QSignalSpy finished(&view, &WebView::loadFinished);
    // Port 1 on this machine: nothing listens there, the connection is refused at once.
    view.setUrl(QUrl("http://127.0.0.1:1/"));
    ASSERT_TRUE(finished.wait(30000));
    QString text;
    bool done = false;
    view.ReadText([&](const QString& t) {
        text = t;
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_TRUE(text.contains(QStringLiteral("无法访问此网站"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("can’t be reached"))) << text.toStdString();
}

// As root, Chromium refuses to start inside its sandbox and ends the process. Unless the
// sandbox was switched off on purpose, the program takes the light view.
TEST(WebViewChoice, AsRootWithTheSandboxOnTheLightViewIsTaken) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root meets Chromium's refusal";
    FakeDesktop desktop;
    QWidget parent;
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::unique_ptr<WebView> view(MakeWebView(&parent, desktop));
    EXPECT_TRUE(IsLightView(*view));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
    if (!flags.isEmpty()) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    std::unique_ptr<WebView> engine(MakeWebView(&parent, desktop));
    EXPECT_FALSE(IsLightView(*engine));
}

}  // namespace
}  // namespace lanxiu
