#pragma once
// The two commands of the main window's frame that reach past the windows (the others
// are ui/frame_commands.h): the window's first showing, which also fills the program-wide
// GUID slot of USB discovery, and the banner, whose default page the program may first
// have to write as a file of its own.
namespace lanxiu {

struct Program;

void InitMainWindow(Program& program);
void OpenBannerLink(Program& program);

}  // namespace lanxiu
