#pragma once
// The launcher settings record shown by the front end, and the update that
// changes settings and carries out what each change implies.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "json/typed.hpp"
#include "utility/settings/icon_style.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

enum class TravelMode { walking, transit, driving };
constexpr auto describe(json::Tag<TravelMode>) {
    return json::words<TravelMode>("TravelMode", {"walking", "transit", "driving"});
}

constexpr auto describe(json::Tag<IconStyle>) {
    return json::words<IconStyle>("IconStyle", {"monochrome", "goldenChick", "fullColor"});
}

// Members in the order of the array form.
struct UpdateSettings {
    std::optional<TravelMode> calendar_travel_mode;
    std::optional<IconStyle> caffeinate_icon_style;
    std::optional<bool> launcher_enabled;
    std::optional<std::string> app_sort;
    std::optional<std::map<std::string, std::string>> shortcuts;
    std::optional<bool> capture_paused;
    std::optional<bool> clipboard_setup_prompted;
    std::optional<bool> launch_at_login;
};
constexpr auto describe(json::Tag<UpdateSettings>) {
    using S = UpdateSettings;
    return json::record<S>("UpdateSettings", json::field("calendarTravelMode", &S::calendar_travel_mode),
                           json::field("caffeinateIconStyle", &S::caffeinate_icon_style),
                           json::field("launcherEnabled", &S::launcher_enabled), json::field("appSort", &S::app_sort),
                           json::field("shortcuts", &S::shortcuts), json::field("capturePaused", &S::capture_paused),
                           json::field("clipboardSetupPrompted", &S::clipboard_setup_prompted),
                           json::field("launchAtLogin", &S::launch_at_login));
}

// `UtilitySettings`, members in their contract order.
Result<nlohmann::ordered_json> load_settings(App& app);
Result<nlohmann::ordered_json> update_settings(App& app, const UpdateSettings& input);

}  // namespace kova_desktop::utility
