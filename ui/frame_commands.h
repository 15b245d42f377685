#pragma once
// Commands of the main window's frame and page bar, and the two address settings. (The
// window's first showing and the banner's command: app/frame_commands.h.)
#include <QString>

namespace lanxiu {

struct Program;

// The home page built into the program (assets/resources.qrc): it cannot go missing.
inline constexpr char kBuiltInHomePage[] = "qrc:/assets/home.html";
// The file name of the copy of that page shipped beside the program, which is also the
// default of both address settings.
inline constexpr char kShippedPageName[] = "home.html";

// An address setting as the web view and the browser take it: one with a scheme is
// used as it is; a bare file name means a page beside the program.
QString ResolveAddress(const QString& setting, const QString& programDirectory);

// What the web view shows for the HomePageAddress setting: the built-in page for the
// default (empty or "home.html"), any other setting as ResolveAddress takes it.
QString ResolveHomePage(const QString& setting, const QString& programDirectory);

// What the browser opens for the BannerLinkAddress setting. A browser cannot read the
// program's resources, so the default is the page shipped beside the program, or, where
// that copy is missing, the copy that OpenBannerLink (app/frame_commands.h) writes into spareDirectory (the
// settings folder). Any other setting as ResolveAddress takes it.
QString ResolveBannerLink(const QString& setting, const QString& programDirectory,
                          const QString& spareDirectory);

// The build settings of the two addresses, resolved for this program.
QString HomePageAddress(const Program& program);
QString BannerLinkAddress(const Program& program);

void ShowFilePage(Program& program);
void ShowFolderPage(Program& program);
void MinimiseMainWindow(Program& program);
void CloseMainWindow(Program& program);

// Whether the banner opens the shipped page while no copy of it lies beside the program:
// OpenBannerLink then writes the copy into the settings folder first.
bool BannerNeedsSparePage(const Program& program);

}  // namespace lanxiu
