// The web view on QtWebEngine, with the light view where the engine cannot start here.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "platform/desktop.h"
#include "platform/process_user.h"
#include "ui/web_view.h"

namespace lanxiu {
namespace {

// Links clicked in the embedded page open in the user's own browser.
class ExternalLinkPage : public QWebEnginePage {
public:
    ExternalLinkPage(QWebEngineProfile* profile, QObject* parent, Desktop& desktop)
        : QWebEnginePage(profile, parent), desktop_(desktop) {
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& request) {
                    desktop_.OpenUrl(request.requestedUrl().toString());
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeLinkClicked && isMainFrame) {
            desktop_.OpenUrl(url.toString());
            return false;
        }
        return true;
    }

private:
    Desktop& desktop_;
};

class EngineWebView final : public WebView {
    Q_OBJECT
public:
    EngineWebView(QWidget* parent, Desktop& desktop)
        : WebView(parent), profile_(new QWebEngineProfile()), view_(new QWebEngineView(this)) {
        // An off-the-record profile keeps the page's cookies and cache in memory, so
        // showing it writes nothing to disk.
        view_->setPage(new ExternalLinkPage(profile_, view_, desktop));
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        connect(view_, &QWebEngineView::loadFinished, this, &WebView::loadFinished);
        KeepOutOfTabChain(this);
    }
    ~EngineWebView() override {
        // The page must go before the profile that it renders with.
        delete view_;
        delete profile_;
    }

    void setUrl(const QUrl& url) override { view_->setUrl(url); }
    QUrl url() const override { return view_->url(); }
    QString title() const override { return view_->title(); }
    void ReadText(std::function<void(const QString&)> done) const override {
        view_->page()->toPlainText([done = std::move(done)](const QString& text) { done(text); });
    }

private:
    QWebEngineProfile* profile_;
    QWebEngineView* view_;
};

// Whether Chromium will start in this process. As root it refuses to run inside its
// sandbox and ends the whole program; the sandbox can only be switched off on purpose
// (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among QTWEBENGINE_CHROMIUM_FLAGS), as the
// tests do. Without its helper process it cannot start either.
bool WebEngineCanStart() {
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

}  // namespace

WebView* MakeWebView(QWidget* parent, Desktop& desktop) {
    if (!WebEngineCanStart()) return MakeLightWebView(parent, desktop);
    return new EngineWebView(parent, desktop);
}

}  // namespace lanxiu

#include "web_view_engine.moc"
