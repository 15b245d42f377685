// The web view on QtWebEngine, from the engine plugin (builds with LANXIU_WEB_VIEW=engine):
// the program links no QtWebEngine and loads the plugin only once its window has been
// painted; the engine's error pages speak Chinese; and where the engine cannot serve (root
// with the sandbox on, a plugin that does not load) the light view does instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTextBrowser>

#include "app/view_choice.h"
#include "tests/toolkit_environment.h"
#include "ui/web_engine_plugin.h"
#include "ui/web_view.h"
#include "window_fixture.h"

namespace lanxiu {
namespace {

const QString kPlugin = QStringLiteral(LANXIU_ENGINE_PLUGIN);

bool IsLightView(const WebView& view) { return view.findChild<QTextBrowser*>() != nullptr; }
bool IsEngineView(const WebView& view) {
    for (const QWidget* inside : view.findChildren<QWidget*>())
        if (inside->inherits("QWebEngineView")) return true;
    return false;
}

// The shared libraries that file needs, as the dynamic loader resolves them.
QString LinkedLibraries(const QString& file) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {file});
    EXPECT_TRUE(ldd.waitForFinished(30000));
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

TEST(EnginePlugin, TheProgramLinksNoWebEngineAndThePluginDoes) {
    const QString program = LinkedLibraries(QStringLiteral(LANXIU_PROGRAM));
    ASSERT_TRUE(program.contains(QLatin1String("libQt6Widgets"))) << program.toStdString();
    EXPECT_FALSE(program.contains(QLatin1String("WebEngine"))) << program.toStdString();
    const QString plugin = LinkedLibraries(kPlugin);
    EXPECT_TRUE(plugin.contains(QLatin1String("libQt6WebEngineWidgets"))) << plugin.toStdString();
    EXPECT_FALSE(plugin.contains(QLatin1String("not found"))) << plugin.toStdString();
}

class EngineWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        enginePlugin = kPlugin;
        MainWindowTest::SetUp();
    }
};

// The error page for an address that cannot be reached speaks Chinese, whatever the
// language of the machine that runs the program.
TEST_F(EngineWindowTest, TheEnginesErrorPagesAreChinese) {
    WebView& view = *window->首页超文本浏览框;
    ASSERT_TRUE(QTest::qWaitFor([&] { return IsEngineView(view); }, 10000))
        << "the engine did not start in the tests";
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

// Until the view has been painted, Chromium is not started: what was asked of the view in
// the meantime (its page, its text) is carried out once it is. A plugin that does not
// load leaves the place to the light view, which is handed the same.
TEST(DeferredEngineView, IsMadeAfterTheFirstPaintAndFallsBackWhereThePluginFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile broken(dir.filePath(QLatin1String(kEnginePluginFileName)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no shared library");
    broken.close();
    const struct {
        const char* name;
        QString plugin;
        bool engine;
    } cases[] = {{"the plugin", kPlugin, true}, {"a file that is no plugin", broken.fileName(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        QWidget window;
        window.resize(300, 300);
        WebView* view = MakeWebView(&window, desktop, c.plugin);
        view->setGeometry(0, 0, 261, 300);
        QSignalSpy loaded(view, &WebView::loadFinished);
        view->setUrl(QUrl(QStringLiteral("qrc:/assets/home.html")));
        QString text;
        view->ReadText([&](const QString& t) { text = t; });
        QTest::qWait(200);
        EXPECT_FALSE(IsEngineView(*view) || IsLightView(*view)) << "made before any paint";
        EXPECT_EQ(view->url(), QUrl(QStringLiteral("qrc:/assets/home.html")));

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > 0; }, 30000));
        EXPECT_EQ(IsEngineView(*view), c.engine);
        EXPECT_EQ(IsLightView(*view), !c.engine);
        EXPECT_EQ(view->title(), QStringLiteral("岚岫加密 · 使用说明"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isEmpty(); }, 10000));
        EXPECT_TRUE(text.contains(QStringLiteral("文件夹加密"))) << text.toStdString();
    }
}

// The engine serves where the home page or the user wants it and it can start here.
TEST(WebViewChoice, TheEngineWhereWantedAndInstalled) {
    const QString remote = QStringLiteral("https://example.org/");
    EXPECT_EQ(ChooseEnginePlugin(remote, ViewRequest::Automatic, kPlugin), kPlugin);
    EXPECT_EQ(ChooseEnginePlugin(QStringLiteral("qrc:/assets/home.html"), ViewRequest::Engine, kPlugin),
              kPlugin);
    EXPECT_EQ(ChooseEnginePlugin(QStringLiteral("qrc:/assets/home.html"), ViewRequest::Automatic,
                                 kPlugin),
              QString());
    EXPECT_EQ(ChooseEnginePlugin(remote, ViewRequest::Light, kPlugin), QString());
    EXPECT_EQ(ChooseEnginePlugin(remote, ViewRequest::Engine, QString()), QString());
}

// As root, Chromium refuses to start inside its sandbox and ends the process. Unless the
// sandbox was switched off on purpose, the program takes the light view.
TEST(WebViewChoice, AsRootWithTheSandboxOnTheLightViewIsTaken) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root meets Chromium's refusal";
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_FALSE(EngineCanStart(kPlugin));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    EXPECT_TRUE(EngineCanStart(kPlugin));
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
    if (!flags.isEmpty()) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    EXPECT_TRUE(EngineCanStart(kPlugin));
}

}  // namespace
}  // namespace lanxiu
