#pragma once
// Captures without the launcher: the status menu's "Screenshot" submenu and
// its actions, "Stop and Save Recording" with "● REC" next to the status
// item while a recording runs, the screenshot shortcut, and a quit that
// waits for a running capture.

#include <string_view>

#include "core/result.hpp"
#include "main/window_shell.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility::capture {

inline constexpr std::string_view kStopRecordingItem = "capture-stop";

// Managed state: present once the status menu holds the capture entries.
struct CaptureMenu {
    // Whether "Stop and Save Recording" is shown (main thread only).
    bool stop_shown = false;
};

// The "Screenshot" submenu, with the capture items enabled per the
// launcher's enabled setting; registers CaptureMenu.
StatusMenuEntry build_screenshot_menu(App& app, bool launcher_enabled);
// "Stop and Save Recording", hidden until a recording runs; goes first in
// the status menu.
StatusMenuEntry stop_recording_entry();

Status handle_capture_menu_event(App& app, std::string_view id);
// Posts the update of the capture entries and the status label to the main
// thread. Never call it while holding the capture service's lock.
void refresh_capture_menu(App& app);
// The screenshot shortcut; failures are dropped.
void on_screenshot_hotkey(App& app);
// True when the quit must wait for the capture, which is then interrupted;
// the capture job quits with `exit_code` once the capture has ended.
bool defer_exit_for_capture(App& app, int exit_code);

}  // namespace kova_desktop::utility::capture
