#include <QFile>
#include <algorithm>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/desktop.h"
#include "ui/web_view.h"

namespace lanxiu {
namespace {

// What the view can show itself: pages built into the program and local files.
bool IsLocal(const QUrl& url) {
    return url.scheme() == QLatin1String("qrc") || url.isLocalFile();
}

class LightWebView final : public WebView {
    Q_OBJECT
public:
    LightWebView(QWidget* parent, Desktop& desktop)
        : WebView(parent), browser_(new QTextBrowser(this)), desktop_(desktop) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser_);
        browser_->setFrameShape(QFrame::NoFrame);
        browser_->setOpenLinks(false);
        browser_->setContextMenuPolicy(Qt::NoContextMenu);
        // A list indents as the page's own style has it in a browser, not by Qt's 40 px,
        // which in a view this narrow takes a sixth of every line.
        browser_->document()->setIndentWidth(15);
        browser_->document()->setDocumentMargin(9);
        connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
            const QUrl target = url_.resolved(link);
            if (IsLocal(target))
                setUrl(target);
            else
                desktop_.OpenUrl(target.toString());
        });
        KeepOutOfTabChain(this);
    }

    void setUrl(const QUrl& url) override {
        url_ = url;
        bool ok = true;
        if (IsLocal(url)) {
            QFile page(url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path()
                                                          : url.toLocalFile());
            ok = page.open(QIODevice::ReadOnly);
            browser_->document()->setMetaInformation(QTextDocument::DocumentUrl, url.toString());
            browser_->document()->setBaseUrl(url);
            // Pictures and style sheets beside the page load through the document's base.
            browser_->setHtml(ok ? QString::fromUtf8(page.readAll())
                                 : QStringLiteral("<p>无法打开页面：%1</p>").arg(url.toString().toHtmlEscaped()));
        } else {
            // Nothing remote is fetched here; the user's browser may open it.
            const QString address = url.toString().toHtmlEscaped();
            browser_->setHtml(QStringLiteral("<html><head><title>%1</title></head><body>"
                                             "<p>此页面请在浏览器中打开：</p>"
                                             "<p><a href=\"%1\">%1</a></p></body></html>")
                                  .arg(address));
        }
        // As the engine does, the result comes from the event loop, after setUrl returns.
        QTimer::singleShot(0, this, [this, ok] { emit loadFinished(ok); });
    }

    QUrl url() const override { return url_; }
    QString title() const override { return browser_->documentTitle(); }
    void ReadText(std::function<void(const QString&)> done) const override {
        done(browser_->toPlainText());
    }

protected:
    // The main window lets the view run on under its right-hand edge; the text and its
    // scroll bar keep to the part that can be seen, as the page's own style keeps them
    // in the engine.
    void resizeEvent(QResizeEvent* event) override {
        WebView::resizeEvent(event);
        KeepToTheVisiblePart();
    }
    void showEvent(QShowEvent* event) override {
        WebView::showEvent(event);
        KeepToTheVisiblePart();
    }

private:
    void KeepToTheVisiblePart() {
        const QWidget* top = window();
        if (top == this) return;
        const int hidden = mapTo(top, QPoint(width(), 0)).x() - top->width();
        layout()->setContentsMargins(0, 0, std::clamp(hidden, 0, width() / 2), 0);
    }

    QTextBrowser* browser_;
    Desktop& desktop_;
    QUrl url_;
};

}  // namespace

WebView* MakeLightWebView(QWidget* parent, Desktop& desktop) {
    return new LightWebView(parent, desktop);
}

}  // namespace lanxiu

#include "web_view_light.moc"
