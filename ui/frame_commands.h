#pragma once
// Commands of the main window's frame and page bar, and the two address settings.
#include <QString>

namespace lanxiu {

struct Program;

// An address setting as the web view and the browser take it: one with a scheme is
// used as it is; a bare file name means a page shipped beside the program.
QString ResolveAddress(const QString& setting, const QString& programDirectory);

// The build settings of the two addresses.
QString HomePageAddress(const Program& program);
QString BannerLinkAddress(const Program& program);

void InitMainWindow(Program& program);
void ShowFilePage(Program& program);
void ShowFolderPage(Program& program);
void MinimiseMainWindow(Program& program);
void CloseMainWindow(Program& program);
void OpenBannerLink(Program& program);

}  // namespace lanxiu
