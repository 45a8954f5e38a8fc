/*
 * Assembles the Linux implementations behind one `Platform` value by calling a factory for each
 * service. It has to run on the main context, which the hot keys' factory checks. If the display
 * is not open by then, the hot keys stay refused for good, whereas the clipboard looks for the
 * display on each use until it finds one.
 */
#include "native/platform.hpp"

#include <cstdlib>
#include <filesystem>

#include "core/build_settings.hpp"

namespace kova_desktop::native {
namespace {

// A relative XDG_CONFIG_HOME is ignored, as the XDG rules demand: with "conf" and HOME set to
// "/home/u" the result is "/home/u/.config". Without a HOME it is "/tmp/.config".
std::filesystem::path config_home() {
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v && std::filesystem::path(v).is_absolute()) return v;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".config";
}

}  // namespace

Platform make_linux_platform() {
    Platform platform;
    platform.keyring = make_system_keyring();
    platform.browser = make_system_browser_opener();
    platform.opener = make_system_opener();
    platform.folders = make_system_user_folders();
    platform.clipboard = make_linux_clipboard_access();
    platform.installer = make_program_installer(running_program_path());
    platform.applications = make_system_application_index();
    // After the display is open: hot keys grab keys on its root window.
    platform.hot_keys = make_system_hot_keys();
    platform.window_focus = make_linux_window_focus();
    platform.autostart = make_xdg_autostart(config_home());
    platform.screen_capture = make_linux_screen_capture();
    platform.processes = make_posix_child_processes();
    platform.process_instances = make_linux_process_instances();
    platform.display_sleep = make_desktop_display_sleep();
    platform.recent_files = make_system_recent_file_activity();
    // Notifications and badge both derive the desktop entry's name from this identifier, so the
    // two must keep receiving the same one.
    platform.notifications = make_libnotify_notifications(build::kIdentifier);
    platform.badge = make_launcher_entry_badge(build::kIdentifier);
    platform.mail_handler = make_desktop_mail_handler(build::kIdentifier);
    platform.pdfs = make_desktop_pdf_documents();
    platform.loopback_listeners = make_proc_loopback_listeners();
    platform.settings_panels = make_desktop_settings_panels();
    platform.accessibility = make_session_accessibility_bus();
    return platform;
}

}  // namespace kova_desktop::native
