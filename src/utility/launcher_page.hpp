#pragma once
// The named pages of the launcher window, in their declared order, which is
// the order wherever pages are sorted.

#include <array>
#include <optional>
#include <string_view>

namespace kova_desktop::utility {

enum class LauncherPage {
    root,
    textbox,
    draw,
    screenshot,
    screenshotsettings,
    reopenscreenshot,
    capturearea,
    clipboard,
    chat,
    links,
    calculator,
    workspace,
    settings,
};

inline constexpr std::array<std::string_view, 13> kLauncherPageNames = {
    "root",  "textbox", "draw",  "screenshot", "screenshotsettings", "reopenscreenshot", "capturearea",
    "clipboard", "chat", "links", "calculator", "workspace", "settings"};

inline std::string_view page_name(LauncherPage page) { return kLauncherPageNames[static_cast<std::size_t>(page)]; }

inline std::optional<LauncherPage> page_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kLauncherPageNames.size(); ++i)
        if (kLauncherPageNames[i] == name) return static_cast<LauncherPage>(i);
    return std::nullopt;
}

}  // namespace kova_desktop::utility
