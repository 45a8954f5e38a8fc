#pragma once
// The launcher and chat windows: creating, showing and hiding them, the
// pending page, the automatic dismissal of an unfocused launcher and the
// hand-off of activation. Window work runs on the main thread; show_launcher
// may be called from any thread and waits for the main thread's answer.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "main/app.hpp"
#include "utility/launcher_window/launcher_window_state.hpp"

namespace kova_desktop::utility {

inline constexpr std::string_view kLauncherLabel = "launcher";
inline constexpr std::string_view kChatLabel = "chat";

// Registers LauncherWindowState with the platform's focus service.
void manage_launcher_window(App& app);

// Builds the launcher hidden, with its page loaded, so that the first
// opening is a show like every later one; nothing while it is disabled or
// already there.
Status prepare_launcher_window(App& app);
Status open_launcher_window(App& app, LauncherPage page, std::int64_t started_ms);
Status show_launcher(App& app, LauncherPage page);
Status hide_launcher(App& app);
bool launcher_visible(App& app);
Status toggle_launcher_from_shortcut(App& app, LauncherPage page);
// True when it brought a visible launcher forward.
Result<bool> refocus_launcher(App& app);
// The shell's window-event handler: the launcher lost (true) or gained focus.
void set_launcher_focus_lost(App& app, bool lost);
// The run-event steps after every pass of the event loop, hand-off first.
void hand_off_launcher_activation(App& app);
void dismiss_unfocused_launcher(App& app);
Result<std::optional<PendingLauncherPage>> take_launcher_page(App& app, std::string_view caller);
Status open_workspace_from_launcher(App& app, const std::optional<std::string>& alias);
Status show_chat(App& app, const std::string& conversation_id);
Status hide_chat(App& app);

// Makes one of our windows the active one and gives its page the focus.
Status focus_webview(App& app, std::string_view label);

}  // namespace kova_desktop::utility
