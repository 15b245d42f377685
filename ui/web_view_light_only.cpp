// The web view of a build without QtWebEngine (the Windows build, or LANXIU_WEB_VIEW=light).
#include "ui/web_view.h"

namespace lanxiu {

WebView* MakeWebView(QWidget* parent, Desktop& desktop) { return MakeLightWebView(parent, desktop); }

}  // namespace lanxiu
