// The web engine plugin: the home page's view on QtWebEngine (Chromium), loaded by the
// program at run time (ui/web_engine_plugin.h). Built as a shared library of its own, with
// nothing of the program's code in it.
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

#include "ui/web_engine_plugin.h"

namespace lanxiu {
namespace {

// Links clicked in the embedded page open in the user's own browser.
class ExternalLinkPage : public QWebEnginePage {
public:
    ExternalLinkPage(QWebEngineProfile* profile, QObject* parent,
                     std::function<void(const QUrl&)> openInBrowser)
        : QWebEnginePage(profile, parent), openInBrowser_(std::move(openInBrowser)) {
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& request) {
                    openInBrowser_(request.requestedUrl());
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeLinkClicked && isMainFrame) {
            openInBrowser_(url);
            return false;
        }
        return true;
    }

private:
    std::function<void(const QUrl&)> openInBrowser_;
};

class EngineView final : public QWidget, public EnginePage {
public:
    EngineView(QWidget* parent, const EngineHost& host)
        : QWidget(parent), profile_(new QWebEngineProfile()), view_(new QWebEngineView(this)) {
        // An off-the-record profile keeps the page's cookies and cache in memory, so
        // showing it writes nothing to disk.
        view_->setPage(new ExternalLinkPage(profile_, view_, host.openInBrowser));
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        connect(view_, &QWebEngineView::loadFinished, this,
                [done = host.loadFinished](bool ok) { done(ok); });
    }
    ~EngineView() override {
        // The page must go before the profile that it renders with.
        delete view_;
        delete profile_;
    }

    QWidget* widget() override { return this; }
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

}  // namespace
}  // namespace lanxiu

extern "C" Q_DECL_EXPORT lanxiu::EnginePage* LanxiuMakeEnginePage1(QWidget* parent,
                                                                  const lanxiu::EngineHost& host) {
    return new lanxiu::EngineView(parent, host);
}
