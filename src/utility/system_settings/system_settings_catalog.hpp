#pragma once
// The launcher's destinations in the desktop's settings: one per installed
// settings panel, ordered by id, built once per process.

#include <map>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "native/settings_panels.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

struct SystemSettingsDestination {
    std::string id;
    std::string name;
    std::vector<std::string> keywords;
    std::string detail;
    // What opening it starts; never sent to the front end.
    native::SettingsPanel target;
};

// By id, in ascending byte order; a later panel with an id already there
// replaces the earlier one.
using SystemSettingsCatalog = std::map<std::string, SystemSettingsDestination>;

SystemSettingsCatalog build_system_settings_catalog(const std::vector<native::SettingsPanel>& panels);

// The catalogue, built on first use from the platform's panels (empty
// without them) and then kept unchanged.
const SystemSettingsCatalog& system_settings_catalog(App& app);

// Opens the destination with this id; "Unknown System Settings destination"
// when no destination has it.
Status open_system_settings_destination(App& app, const std::string& id);

}  // namespace kova_desktop::utility
