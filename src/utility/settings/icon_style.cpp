/*
 * Maps icon styles to their names in the settings, and loads or saves the chosen one. Both
 * directions of the mapping use one table, indexed by the enum value. Loading goes through the
 * strict JSON reader and falls back to monochrome when the text cannot be parsed or names no
 * style.
 */
#include "utility/settings/icon_style.hpp"

#include <array>

#include "json/strict_json.hpp"

#include "utility/settings/settings_store.hpp"

using Json = nlohmann::json;

namespace kova_desktop::utility {
namespace {
// Must keep the order of IconStyle, since a style's value is its index here: fullColor is 2.
constexpr std::array<std::string_view, 3> kNames = {"monochrome", "goldenChick", "fullColor"};
}

std::string_view icon_style_name(IconStyle style) { return kNames[static_cast<std::size_t>(style)]; }

std::optional<IconStyle> icon_style_from_name(std::string_view name) {
    // The match is exact, so "fullcolor" gives nullopt.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<IconStyle>(i);
    return std::nullopt;
}

IconStyle load_icon_style(store::Connection& db) {
    std::string stored = read_setting(db, "caffeinateIconStyle", "");
    auto parsed = json::parse_strict(stored);
    if (!parsed) return IconStyle::monochrome;
    const Json& value = *parsed;
    std::string name;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        // The reader also accepts the style as a one-entry map {"name": null}.
        name = value.begin().key();
    }
    return icon_style_from_name(name).value_or(IconStyle::monochrome);
}

Status save_icon_style(store::Connection& db, IconStyle style) {
    return write_setting(db, "caffeinateIconStyle", Json(std::string(icon_style_name(style))).dump());
}

}  // namespace kova_desktop::utility
