#include "utility/system_settings/system_settings_catalog.hpp"

#include <mutex>
#include <string_view>

#include "main/app.hpp"
#include "utility/launcher_window/launcher_window.hpp"

namespace kova_desktop::utility {
namespace {

// Every destination's detail: the name of the settings application.
constexpr const char* kSettingsLabel = "System Settings";

// Search words for the panels that match a well-known pane, by the module
// that GNOME Settings or KDE System Settings opens; other panels have none.
struct PanelKeywords {
    std::vector<std::string_view> modules;
    std::vector<std::string> keywords;
};

const std::vector<PanelKeywords>& panel_keywords() {
    static const std::vector<PanelKeywords> table = {
        {{"sound", "kcm_pulseaudio"}, {"sound", "volume", "audio output"}},
        {{"display", "kcm_kscreen"}, {"displays", "monitor", "monitors", "screen resolution", "external display"}},
        {{"keyboard", "kcm_keyboard"}, {"keyboard", "typing"}},
        {{"wifi"}, {"wifi", "wi-fi", "wireless"}},
        {{"power", "kcm_powerdevilprofilesconfig"}, {"battery", "energy saver", "power"}},
        {{"sharing"}, {"sharing", "file sharing", "screen sharing"}},
        {{"kcm_autostart"}, {"login items", "login items & extensions", "startup apps", "open at login"}},
        {{"printers", "kcm_printer_manager"}, {"printers", "scanners"}},
        {{"network", "kcm_networkmanagement"}, {"vpn"}},
    };
    return table;
}

std::vector<std::string> keywords_of(const std::string& module) {
    for (const auto& row : panel_keywords())
        for (auto name : row.modules)
            if (name == module) return row.keywords;
    return {};
}

// The catalogue lives as long as the application, built by whoever asks
// first; concurrent first callers build it once.
struct SystemSettingsCatalogState {
    std::once_flag built;
    SystemSettingsCatalog catalog;
};

}  // namespace

SystemSettingsCatalog build_system_settings_catalog(const std::vector<native::SettingsPanel>& panels) {
    SystemSettingsCatalog catalog;
    for (const auto& panel : panels) {
        if (panel.module.empty()) continue;
        SystemSettingsDestination destination{panel.module, panel.name, keywords_of(panel.module), kSettingsLabel, panel};
        catalog.insert_or_assign(panel.module, std::move(destination));
    }
    return catalog;
}

const SystemSettingsCatalog& system_settings_catalog(App& app) {
    auto& state = app.states().emplace<SystemSettingsCatalogState>();
    std::call_once(state.built, [&] {
        if (auto* panels = app.platform().settings_panels.get())
            state.catalog = build_system_settings_catalog(panels->installed());
    });
    return state.catalog;
}

Status open_system_settings_destination(App& app, const std::string& id) {
    const auto& catalog = system_settings_catalog(app);
    auto found = catalog.find(id);
    auto* panels = app.platform().settings_panels.get();
    if (found == catalog.end() || !panels) return Error("Unknown System Settings destination");
    KOVA_TRY(panels->open(found->second.target));
    return hide_launcher(app);
}

}  // namespace kova_desktop::utility
