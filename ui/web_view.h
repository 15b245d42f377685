#pragma once
// The view of the home page on the file page. Two kinds behind this one face, chosen once
// at start-up:
//   light   QTextBrowser: the built-in home page and local pages (HTML 4 and a subset of
//           CSS); a remote address is not fetched, it is offered as a link that opens in
//           the user's browser. The view of the built-in page, the Windows build's only
//           view (QtWebEngine cannot be built with mingw), and the fallback wherever the
//           engine cannot serve.
//   engine  Chromium through QtWebEngine, in a plugin that the program loads at run time
//           where it is installed (ui/web_engine_plugin.h): any page, remote ones
//           included, as a browser shows it. Taken for a remote home page, or when the
//           user asks for it.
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

// What the user's settings ask for the home page's view.
enum class ViewRequest { Automatic, Engine, Light };

// Whether the engine is wanted for homePage (an address as the view takes it): where the
// user asks for it, or, left to the program, for a remote page, which only the engine
// can show. The built-in page and local pages look the same in the light view, which
// starts in a fraction of the time and memory.
bool EngineWanted(const QString& homePage, ViewRequest request);

// The engine plugin installed beside the program, or empty where there is none (and in
// a build without the engine).
QString EnginePluginBeside(const QString& programDirectory);

// Whether the engine of that plugin can serve in this process: Chromium refuses root
// inside its sandbox and needs its helper process. False for an empty path.
bool EngineCanStart(const QString& plugin);

// The view for the main window: the engine from enginePlugin, made once the view has
// first been painted (the light view where the plugin then does not load), or the light
// view where enginePlugin is empty.
WebView* MakeWebView(QWidget* parent, Desktop& desktop, const QString& enginePlugin);

// The light view, whatever the build.
WebView* MakeLightWebView(QWidget* parent, Desktop& desktop);

}  // namespace lanxiu
