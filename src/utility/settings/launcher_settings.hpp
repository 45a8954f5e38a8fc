#pragma once
// The launcher settings record shown by the front end, and the update that
// changes settings and carries out what each change implies.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/settings/icon_style.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

struct UpdateSettings {
    std::optional<std::string> calendar_travel_mode;
    std::optional<IconStyle> caffeinate_icon_style;
    std::optional<bool> launcher_enabled;
    std::optional<std::string> app_sort;
    std::map<std::string, std::string> shortcuts;  // empty: absent
    std::optional<bool> capture_paused;
    std::optional<bool> clipboard_setup_prompted;
    std::optional<bool> launch_at_login;
};

// Reads the argument (an object, or an array of the eight values in order);
// answers the reader's reason for a chord that is not text.
Result<UpdateSettings> read_update_settings(const nlohmann::json& input);

// `UtilitySettings`, members in their contract order.
Result<nlohmann::ordered_json> load_settings(App& app);
Result<nlohmann::ordered_json> update_settings(App& app, const UpdateSettings& input);

}  // namespace kova_desktop::utility
