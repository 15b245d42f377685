/*
 * Reduces the stored setting, the home page address and the plugin beside the program to one
 * string, which is either the plugin to load or empty. The overload that takes a Program only
 * gathers these inputs; the other one holds the decision.
 */
#include "app/view_choice.h"

#include "password/settings_file.h"
#include "platform/native_files.h"
#include "ui/frame_commands.h"
#include "ui/program.h"

namespace lanxiu {

ViewRequest ReadViewRequest(const std::filesystem::path& settingsFile) {
    const IniValue value = ReadIniValue(settingsFile, kViewSection, kViewKey);
    if (value.read != IniRead::Found) return ViewRequest::Automatic;
    // Latin-1 turns every byte into one character, so bytes outside ASCII cannot fail here; they
    // match neither word and end as Automatic.
    const QString text = QString::fromLatin1(value.value.view().data(), qsizetype(value.value.size()));
    if (text.compare(QLatin1String("engine"), Qt::CaseInsensitive) == 0) return ViewRequest::Engine;
    if (text.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0) return ViewRequest::Light;
    return ViewRequest::Automatic;
}

QString ChooseEnginePlugin(const QString& homePage, ViewRequest request, const QString& plugin) {
    if (!EngineWanted(homePage, request) || !EngineCanStart(plugin)) return {};
    return plugin;
}

QString ChooseEnginePlugin(const Program& program) {
    const QString homePage = HomePageAddress(program);
    const ViewRequest request =
        ReadViewRequest(SettingsFilePath(NativePath(program.settingsDirectory)));
    return ChooseEnginePlugin(homePage, request, EnginePluginBeside(program.programDirectory));
}

}  // namespace lanxiu
