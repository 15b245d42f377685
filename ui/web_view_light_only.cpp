// The web view of a build without the engine plugin (the Windows build, or
// LANXIU_WEB_VIEW=light): the light view serves every page.
#include "ui/web_view.h"

namespace lanxiu {

QString EnginePluginBeside(const QString&) { return {}; }

bool EngineCanStart(const QString&) { return false; }

WebView* MakeWebView(QWidget* parent, Desktop& desktop, const QString&) {
    return MakeLightWebView(parent, desktop);
}

}  // namespace lanxiu
