#pragma once
// The view of the home page on the file page. Two kinds behind this one face, chosen when
// the program is built (CMake option LANXIU_WEB_VIEW):
//   engine  Chromium through QtWebEngine: any page, remote ones included, as a browser
//           shows it. The default on Linux.
//   light   QTextBrowser: the built-in home page and local pages (HTML 4 and a subset of
//           CSS); a remote address is not fetched, it is offered as a link that opens in
//           the user's browser. The Windows build's view (QtWebEngine cannot be built
//           with mingw), and the fallback where the engine cannot start.
// Either way a link that the user clicks to a remote page opens in the user's own browser:
// the window where passwords are typed never becomes a browser.
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace lanxiu {

class Desktop;

class WebView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows the page at url (a qrc:, file: or remote address).
    virtual void setUrl(const QUrl& url) = 0;
    // The address last given to setUrl, or navigated to within the view.
    virtual QUrl url() const = 0;
    // The shown page's title.
    virtual QString title() const = 0;
    // Hands the shown page's visible text to done, now or once the view has it.
    virtual void ReadText(std::function<void(const QString&)> done) const = 0;

signals:
    // A page has been shown, or could not be.
    void loadFinished(bool ok);
};

// Keeps view and every control inside it, also those made later, out of the Tab chain; a
// click still focuses them. The home page holds no link or control, only text that needs
// no focus to be read, and the banner opens the same page in the user's browser, where
// the keyboard reads and scrolls it: a Tab stop here showed no focus and did nothing.
void KeepOutOfTabChain(QWidget* view);

// The view that this build uses: the engine where it is built and can start here, the
// light view otherwise.
WebView* MakeWebView(QWidget* parent, Desktop& desktop);

// The light view, whatever the build.
WebView* MakeLightWebView(QWidget* parent, Desktop& desktop);

}  // namespace lanxiu
