/*
 * Builds the capture entries of the status menu, routes their clicks and keeps them in step with
 * the capture service. The builder, the updater and the click handler share one table of ids,
 * labels, modes and delays. build_screenshot_menu registers the CaptureMenu without which
 * update_menu does nothing. refresh_capture_menu only posts, so the update shows the service's
 * state when the main thread gets to it, not the state at the call.
 */
#include "utility/capture/capture_menu.hpp"

#include "main/app.hpp"
#include "utility/apps/app_usage.hpp"
#include "utility/capture/capture_job.hpp"
#include "utility/capture/capture_service.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::capture {
namespace {

struct MenuCapture {
    std::string_view id;
    std::string_view label;
    Mode mode;
    int delay;
};

// build_screenshot_menu picks rows by position: 0 to 2 are the direct captures, 3 to 5 the delays
// and 6 the recording. Adding or moving a row means changing those indexes too.
constexpr MenuCapture kMenuCaptures[] = {
    {"capture-area", "Capture Area", Mode::area, 0},
    {"capture-window", "Capture Window", Mode::window, 0},
    {"capture-display", "Capture Display", Mode::screen, 0},
    {"capture-delay-3", "3 Seconds", Mode::screen, 3},
    {"capture-delay-5", "5 Seconds", Mode::screen, 5},
    {"capture-delay-10", "10 Seconds", Mode::screen, 10},
    {"capture-record", "Start Screen Recording", Mode::record, 0},
};
constexpr std::string_view kDisplayAfterMenu = "capture-display-after";
constexpr std::string_view kStatusItem = "kova-utility";

using Kind = StatusMenuEntry::Kind;

StatusMenuEntry entry(std::string_view id, std::string_view label, bool enabled) {
    return StatusMenuEntry{Kind::item, std::string(id), std::string(label), enabled, false, {}};
}

StatusMenuEntry table_entry(std::size_t index, bool enabled) {
    return entry(kMenuCaptures[index].id, kMenuCaptures[index].label, enabled);
}

StatusMenuEntry separator() { return StatusMenuEntry{Kind::separator, "", "", true, false, {}}; }

bool launcher_enabled(App& app) {
    auto* state = app.state<UtilityState>();
    return state && state->launcher_enabled.load(std::memory_order_relaxed);
}

void update_menu(App& app) {
    auto* menu = app.state<CaptureMenu>();
    auto* service = app.state<CaptureService>();
    if (!menu || !service) return;
    auto& windows = app.windows();
    CaptureMenuState state = service->menu_state(launcher_enabled(app));
    for (const auto& row : kMenuCaptures) windows.set_menu_enabled(row.id, state.idle);
    windows.set_menu_enabled(kDisplayAfterMenu, state.idle);
    // Visibility and label change only when the recording state differs from stop_shown, so
    // repeated refreshes during one recording set them once.
    if (state.recording && !menu->stop_shown) {
        windows.set_menu_visible(kStopRecordingItem, true);
        windows.set_status_label("● REC");
        menu->stop_shown = true;
    } else if (!state.recording && menu->stop_shown) {
        windows.set_menu_visible(kStopRecordingItem, false);
        windows.set_status_label("");
        menu->stop_shown = false;
    }
    // An interrupted recording is still ending: its stop item stays visible but can no longer be
    // chosen.
    if (state.recording) windows.set_menu_enabled(kStopRecordingItem, !state.interrupted);
}

}  // namespace

StatusMenuEntry build_screenshot_menu(App& app, bool enabled) {
    StatusMenuEntry after{Kind::submenu, std::string(kDisplayAfterMenu), "Capture Display After", enabled, false, {}};
    after.entries = {table_entry(3, enabled), table_entry(4, enabled), table_entry(5, enabled)};
    StatusMenuEntry screenshot{Kind::submenu, "screenshot", "Screenshot", true, false, {}};
    screenshot.entries = {
        table_entry(0, enabled),
        table_entry(1, enabled),
        table_entry(2, enabled),
        std::move(after),
        separator(),
        table_entry(6, enabled),
        separator(),
        entry("capture-reopen", "Reopen Last Screenshot", true),
        entry("capture-open", "Open Screenshot…", true),
        entry("capture-settings", "Screenshot Settings…", true),
    };
    app.states().emplace<CaptureMenu>();
    return screenshot;
}

StatusMenuEntry stop_recording_entry() {
    StatusMenuEntry stop = entry(kStopRecordingItem, "Stop and Save Recording", true);
    // Must match stop_shown, which starts false; with the two apart, update_menu would miss the
    // first change.
    stop.visible = false;
    return stop;
}

Status handle_capture_menu_event(App& app, std::string_view id) {
    if (id == "capture-settings") return show_launcher(app, LauncherPage::screenshotsettings);
    if (id == "capture-reopen") return show_launcher(app, LauncherPage::reopenscreenshot);
    if (id == "capture-open") return show_launcher(app, LauncherPage::screenshot);
    // Handled before the launcher check, so a running recording can be stopped while the launcher
    // is disabled.
    if (id == kStopRecordingItem) {
        stop_recording(app);
        return {};
    }
    if (!launcher_enabled(app)) return show_launcher(app, LauncherPage::screenshot);
    // For example, capture-delay-5 starts Mode::screen with a delay of 5. An id that matches no
    // row does nothing and answers success.
    for (const auto& row : kMenuCaptures)
        if (row.id == id) return start_capture(app, row.mode, row.delay, false);
    return {};
}

void refresh_capture_menu(App& app) {
    app.runtime().main().post([&app] { update_menu(app); });
}

void on_screenshot_hotkey(App& app) {
    auto* service = app.state<CaptureService>();
    if (!service) return;
    // During a recording the shortcut leads to the launcher's page and not to a second capture.
    if (service->stage_is(Stage::recording)) {
        (void)show_launcher(app, LauncherPage::screenshot);
        return;
    }
    // Use is counted only for a capture that started, not for a refused one.
    if (start_capture(app, Mode::area, 0, false).ok()) (void)record_tool_use(app, "screenshot", std::nullopt);
}

bool defer_exit_for_capture(App& app, int exit_code) {
    auto* service = app.state<CaptureService>();
    // The exit code is stored before the cancel: a cancelled job may end at once, and it must find
    // the code in take_exit_request or the quit would be lost.
    if (!service || !service->store_exit_request(exit_code)) return false;
    cancel_capture(app);
    return true;
}

}  // namespace kova_desktop::utility::capture
