#pragma once
// Commands of the main window's frame and page bar.

namespace lanxiu {

struct Program;

void InitMainWindow(Program& program);
void ShowFilePage(Program& program);
void ShowFolderPage(Program& program);
void MinimiseMainWindow(Program& program);
void CloseMainWindow(Program& program);
void OpenBannerLink(Program& program);

}  // namespace lanxiu
