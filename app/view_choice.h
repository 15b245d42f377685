#pragma once
// Which view shows the home page, chosen once at start-up: the light view, or the web
// engine plugin where it is installed, can start here and brings something (ui/web_view.h).
#include <QString>
#include <filesystem>

#include "ui/web_view.h"

namespace lanxiu {

struct Program;

// The user's request in the settings file: section HomePage, key View, "engine" or
// "light" (ASCII, without regard to case); anything else, or nothing, leaves the choice
// to the program.
inline constexpr char kViewSection[] = "HomePage";
inline constexpr char kViewKey[] = "View";
ViewRequest ReadViewRequest(const std::filesystem::path& settingsFile);

// The engine plugin that the main window's view is to load, or empty for the light view:
// the plugin beside the program, where the home page or the user's request wants the
// engine (EngineWanted) and the engine can start here.
QString ChooseEnginePlugin(const QString& homePage, ViewRequest request, const QString& plugin);

// The choice for this program: its home page, its user's settings file, its folder.
QString ChooseEnginePlugin(const Program& program);

}  // namespace lanxiu
