#pragma once
// The panels of the desktop's settings application that are installed for
// this session, and opening one of them. GNOME Settings names each panel in
// a desktop entry (X-GNOME-Settings-Panel); KDE System Settings has one
// entry per module (kcm_*).

#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::native {

struct SettingsPanel {
    enum class Desktop { gnome, kde };
    Desktop desktop = Desktop::gnome;
    // What the settings application is started with: "sound", "kcm_access".
    std::string module;
    // The entry's Name, in the user's language.
    std::string name;
    bool operator==(const SettingsPanel&) const = default;
};

class SettingsPanels {
public:
    virtual ~SettingsPanels() = default;
    // Reads the XDG data folders' desktop entries on each call; empty where
    // no settings application is installed.
    virtual std::vector<SettingsPanel> installed() = 0;
    // Starts the panel's settings application at that panel
    // (`gnome-control-center <panel>`, `systemsettings <module>`); an error
    // when the application cannot be started.
    virtual Status open(const SettingsPanel& panel) = 0;
};

std::unique_ptr<SettingsPanels> make_desktop_settings_panels();

}  // namespace kova_desktop::native
