#pragma once
// The style of the Caffeinate status item, kept in the setting
// caffeinateIconStyle as a JSON string (the name in double quotes).

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility {

enum class IconStyle { monochrome, goldenChick, fullColor };

std::string_view icon_style_name(IconStyle style);
std::optional<IconStyle> icon_style_from_name(std::string_view name);

// The stored style; anything unreadable gives monochrome.
IconStyle load_icon_style(store::Connection& db);
// Stores the style; only on success does the caller put it in its state.
Status save_icon_style(store::Connection& db, IconStyle style);

}  // namespace kova_desktop::utility
