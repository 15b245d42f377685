#pragma once
// What passes between the program and its web engine plugin (lanxiu-web-engine.so), a
// shared library that the program loads at run time where it is installed, so that the
// program itself links no QtWebEngine: a user who only wants the built-in page neither
// installs nor loads Chromium. Only Qt's own types cross, and nothing of either side's
// code: the plugin knows nothing of the program, the program nothing of QtWebEngine.
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace lanxiu {

// A page shown by the engine. The plugin's object is itself the widget that widget()
// returns, a child of the parent that it was made for, and goes with it.
class EnginePage {
public:
    virtual ~EnginePage() = default;
    virtual QWidget* widget() = 0;
    virtual void setUrl(const QUrl& url) = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual void ReadText(std::function<void(const QString&)> done) const = 0;
};

// What the page asks of the program.
struct EngineHost {
    // A link that the user clicked, or a new window that the page asked for: the user's
    // own browser opens it, never the window where passwords are typed.
    std::function<void(const QUrl&)> openInBrowser;
    // A page has been shown, or could not be.
    std::function<void(bool ok)> loadFinished;
};

// The plugin's one entry, extern "C" under the name below. The name carries the version
// of this interface: a plugin of another version has no such symbol and is not used.
using MakeEnginePageFunction = EnginePage* (*)(QWidget* parent, const EngineHost& host);
inline constexpr char kMakeEnginePageSymbol[] = "LanxiuMakeEnginePage1";

// The plugin's file name, beside the program.
inline constexpr char kEnginePluginFileName[] = "lanxiu-web-engine.so";

}  // namespace lanxiu
