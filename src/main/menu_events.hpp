#pragma once
// The application menu's actions, the per-window zoom and the window
// commands of the launcher and chat windows.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "main/app.hpp"

namespace kova_desktop {

inline constexpr const char* kBackScript =
    "if (window.dispatchEvent(new CustomEvent('kova:workspace-history', { detail: -1, cancelable: true }))) history.back()";
inline constexpr const char* kForwardScript =
    "if (window.dispatchEvent(new CustomEvent('kova:workspace-history', { detail: 1, cancelable: true }))) history.forward()";
inline constexpr const char* kClosePaneScript = "window.dispatchEvent(new CustomEvent('kova:close-active-pane'))";

void handle_menu_event(App& app, std::string_view id);

// The first window that reports focus, in the shell's order of its windows.
std::optional<std::string> focused_view(App& app);
Status change_view_zoom(App& app, std::string_view item);
Status close_view(App& app, bool close_window);
void forget_view(App& app, const std::string& label);

// {fullscreen, maximized, zoom} of a launcher or chat window.
Result<nlohmann::ordered_json> launcher_only_action(App& app, const std::string& label);
Result<nlohmann::ordered_json> apply_window_action(App& app, const std::string& label, std::string_view action);

}  // namespace kova_desktop
