#include "utility/launcher_window/focus_handoff.hpp"

#include <unistd.h>

#include "utility/launcher_window/launcher_window.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

// The launcher and the desktop-settings window are never where focus goes
// back to: they are what takes it.
bool restorable_label(std::string_view label) { return label != kLauncherLabel && label != "desktop-settings"; }

std::optional<std::string> focused_own_window(App& app) {
    auto& windows = app.windows();
    for (const auto& label : windows.labels())
        if (restorable_label(label) && windows.is_visible(label) && windows.is_focused(label)) return label;
    return std::nullopt;
}

}  // namespace

Status save_previous_focus(App& app) {
    auto& windows = app.windows();
    return save_previous_focus(app, windows.exists(kLauncherLabel) && windows.is_visible(kLauncherLabel));
}

Status save_previous_focus(App& app, bool launcher_up) {
    auto* state = app.state<UtilityState>();
    auto* launcher = app.state<LauncherWindowState>();
    if (!state || !launcher) return {};
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    native::FocusTarget active = launcher->focus().active();

    // Another application's window counts even when it does not tell its
    // process id; ours always do.
    const bool ours = active.window != 0 && active.pid == self;
    std::optional<std::string> own_label;
    if (ours) own_label = focused_own_window(app);
    if (active.window == 0 || launcher_up) return {};
    // One of our own windows was in front but none of them can take the
    // focus back (a dialog, a window of ours going away): remembering our
    // application with no window keeps an older application from getting
    // focus or a paste that the user never meant for it.

    state->previous_pid.store(active.pid, std::memory_order_relaxed);
    {
        auto previous = state->previous_window.lock();
        if (!previous) return Error("Previous window lock");
        **previous = own_label;
    }
    auto previous = launcher->previous_focus.lock();
    if (!previous) return Error("Previous focus lock");
    if (ours)
        **previous = std::nullopt;
    else
        **previous = std::move(active);
    return {};
}

Status hide_launcher_restoring_focus(App& app) {
    KOVA_TRY(hide_launcher(app));
    auto* state = app.state<UtilityState>();
    auto* launcher = app.state<LauncherWindowState>();
    if (!state || !launcher) return {};
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    const std::int32_t pid = state->previous_pid.load(std::memory_order_relaxed);
    if (pid == self) {
        std::optional<std::string> label;
        {
            auto previous = state->previous_window.lock();
            if (!previous) return Error("Previous window lock");
            label = **previous;
        }
        auto& windows = app.windows();
        if (label && restorable_label(*label) && windows.exists(*label) && windows.is_visible(*label))
            return focus_webview(app, *label);
        return {};
    }
    auto previous = launcher->previous_focus.lock();
    if (!previous) return Error("Previous focus lock");
    if (**previous)
        launcher->focus().restore(***previous);
    else if (pid > 0)
        launcher->focus().restore(native::FocusTarget{0, pid, nullptr});
    return {};
}

}  // namespace kova_desktop::utility
