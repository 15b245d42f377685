// The web view of a build with the engine plugin: the program loads the plugin at run time
// once its window has been painted, and shows the light view where it cannot.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QOpenGLContext>
#include <QVBoxLayout>
#include <QtGui/private/qopenglcontext_p.h>
#include <vector>

#include "platform/desktop.h"
#include "platform/process_user.h"
#include "ui/web_engine_plugin.h"
#include "ui/web_view.h"

namespace lanxiu {
namespace {

// Whether Chromium will start in this process. As root it refuses to run inside its
// sandbox and ends the whole program; the sandbox can only be switched off on purpose
// (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among QTWEBENGINE_CHROMIUM_FLAGS), as the
// tests do. Without its helper process it cannot start either.
bool ChromiumCanStart() {
    const QString helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                           QStringLiteral("/QtWebEngineProcess");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_PROCESS_PATH") && !QFileInfo(helper).isFile())
        return false;
    if (RunsAsRoot()) {
        return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0 ||
               qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(
                   QLatin1String("--no-sandbox"));
    }
    return true;
}

// QtWebEngine draws through Qt's global OpenGL context, which Qt makes as the application
// starts only where asked to (Qt::AA_ShareOpenGLContexts). Making it loads the system's
// OpenGL driver, with a software renderer some 20 MB of memory, which the light view has
// no use for: it is made here instead, as Qt would have made it, just before the engine
// and only where the engine serves.
void MakeGlobalShareContext() {
    if (qt_gl_global_share_context() != nullptr) return;
    auto* context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Kept where it cannot be made too (no OpenGL here), as Qt keeps it at start-up: the
    // engine asks for it and finds out itself that it does not work.
    static_cast<void>(context->create());
    qt_gl_set_global_share_context(context);
}

// The page's entry in the plugin, or null where the plugin does not load (missing
// libraries, another version). Loaded once; a plugin is never unloaded, as QtWebEngine
// cannot be.
MakeEnginePageFunction LoadPlugin(const QString& path) {
    QLibrary library(path);
    if (!library.load()) {
        qWarning("lanxiu: the web engine plugin did not load: %s",
                 qUtf8Printable(library.errorString()));
        return nullptr;
    }
    auto make = reinterpret_cast<MakeEnginePageFunction>(library.resolve(kMakeEnginePageSymbol));
    if (make == nullptr) qWarning("lanxiu: %s is no web engine plugin of this program", qUtf8Printable(path));
    return make;
}

// Holds the place of the engine's page until the window has been painted, then loads the
// plugin and makes the page, so that the window shows before Chromium starts. Where the
// plugin does not load, the light view takes the place instead. Either way what was asked
// of the view before it was made is handed on to it.
class EngineWebView final : public WebView {
    Q_OBJECT
public:
    EngineWebView(QWidget* parent, Desktop& desktop, QString plugin)
        : WebView(parent), desktop_(desktop), plugin_(std::move(plugin)),
          layout_(new QVBoxLayout(this)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        KeepOutOfTabChain(this);
    }

    void setUrl(const QUrl& url) override {
        url_ = url;
        if (page_ != nullptr) page_->setUrl(url);
        if (light_ != nullptr) light_->setUrl(url);
    }
    QUrl url() const override {
        if (page_ != nullptr) return page_->url();
        if (light_ != nullptr) return light_->url();
        return url_;
    }
    QString title() const override {
        if (page_ != nullptr) return page_->title();
        if (light_ != nullptr) return light_->title();
        return {};
    }
    void ReadText(std::function<void(const QString&)> done) const override {
        if (page_ != nullptr) return page_->ReadText(std::move(done));
        if (light_ != nullptr) return light_->ReadText(std::move(done));
        waiting_.push_back(std::move(done));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The page's own ground, until the page paints itself.
        QPainter(this).fillRect(rect(), Qt::white);
        if (startAsked_) return;
        startAsked_ = true;
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, &EngineWebView::Start);
    }

private:
    void Start() {
        static QHash<QString, MakeEnginePageFunction> loaded;
        if (!loaded.contains(plugin_)) {
            MakeGlobalShareContext();
            loaded.insert(plugin_, LoadPlugin(plugin_));
        }
        const MakeEnginePageFunction make = loaded.value(plugin_);
        QWidget* shown = nullptr;
        if (make != nullptr) {
            QPointer<EngineWebView> self(this);
            EngineHost host{
                [&desktop = desktop_](const QUrl& url) { desktop.OpenUrl(url.toString()); },
                [self](bool ok) {
                    if (self) self->Loaded(ok);
                }};
            page_ = make(this, host);
            shown = page_->widget();
        } else {
            light_ = MakeLightWebView(this, desktop_);
            connect(light_, &WebView::loadFinished, this, &EngineWebView::Loaded);
            shown = light_;
        }
        layout_->addWidget(shown);
        // A file dropped on the window is the window's (MainWindow), never a page to open.
        shown->setAcceptDrops(false);
        for (QWidget* inside : shown->findChildren<QWidget*>()) inside->setAcceptDrops(false);
        shown->show();
        if (url_.isEmpty())
            HandOnReads();
        else
            setUrl(url_);
    }

    void Loaded(bool ok) {
        HandOnReads();
        emit loadFinished(ok);
    }

    // The text asked for before the view was made is that of the page then asked for.
    void HandOnReads() {
        for (auto& done : std::exchange(waiting_, {})) ReadText(std::move(done));
    }

    Desktop& desktop_;
    QString plugin_;
    QVBoxLayout* layout_;
    bool startAsked_ = false;
    EnginePage* page_ = nullptr;
    WebView* light_ = nullptr;
    QUrl url_;
    mutable std::vector<std::function<void(const QString&)>> waiting_;
};

}  // namespace

QString EnginePluginBeside(const QString& programDirectory) {
    const QString path = QDir(programDirectory).filePath(QLatin1String(kEnginePluginFileName));
    return QFileInfo(path).isFile() ? path : QString();
}

bool EngineCanStart(const QString& plugin) { return !plugin.isEmpty() && ChromiumCanStart(); }

WebView* MakeWebView(QWidget* parent, Desktop& desktop, const QString& enginePlugin) {
    if (enginePlugin.isEmpty()) return MakeLightWebView(parent, desktop);
    return new EngineWebView(parent, desktop, enginePlugin);
}

}  // namespace lanxiu

#include "web_view_engine.moc"
