#include "utility/status_item/status_item.hpp"

#include "utility/launcher_window/launcher_window.hpp"
#include "utility/status_item/start_at_login.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

using Kind = StatusMenuEntry::Kind;

StatusMenuEntry item(std::string id, std::string label, bool enabled = true) {
    return StatusMenuEntry{Kind::item, std::move(id), std::move(label), enabled, false, {}};
}

// The capture entries; what they do belongs to screen capture.
StatusMenuEntry screenshot_submenu(bool launcher_enabled) {
    StatusMenuEntry submenu{Kind::submenu, "", "Screenshot", true, false, {}};
    submenu.entries = {
        item("capture-area", "Capture Area", launcher_enabled),
        item("capture-window", "Capture Window", launcher_enabled),
        item("capture-display", "Capture Display", launcher_enabled),
        item("capture-record", "Start Screen Recording", launcher_enabled),
        item("capture-reopen", "Reopen Last Screenshot", launcher_enabled),
        item("capture-open", "Open Screenshot…", launcher_enabled),
        item("capture-settings", "Screenshot Settings…", launcher_enabled),
        item("capture-stop", "Stop and Save Recording", launcher_enabled),
    };
    return submenu;
}

StatusItemSpec status_item_spec(bool launcher_enabled, bool login_item_on) {
    StatusItemSpec spec;
    spec.id = "kova-utility";
    spec.tooltip = "Kova";
    spec.entries = {
        item("launcher", "Open Launcher"),
        item("launcher-settings", "Launcher Settings…"),
        screenshot_submenu(launcher_enabled),
        item("caffeinate-start", "Start Caffeinate", launcher_enabled),
        item("mail", "Open Workspace"),
        StatusMenuEntry{Kind::check, std::string(kStartAtLoginItem), "Start Kova at Login", true, login_item_on, {}},
        item("quit", "Quit Kova"),
    };
    return spec;
}

void change_start_at_login(App& app) {
    auto& windows = app.windows();
    auto on = windows.menu_checked(kStartAtLoginItem);
    Status changed = on ? set_launch_at_login(app, *on) : Status(std::move(on).error());
    if (!changed) {
        windows.show_message("Couldn’t change Start Kova at Login", changed.error().message);
        return;
    }
    app.events().emit_all("utility-settings-changed", nullptr);
}

}  // namespace

Status build_status_item(App& app) {
    auto& menu = app.states().emplace<StartAtLoginMenu>(app.platform().autostart);
    auto on = menu.service().is_enabled();
    bool login_item_on = on && *on;
    app.windows().set_menu_checked(kStartAtLoginItem, login_item_on);
    auto* state = app.state<UtilityState>();
    bool launcher_enabled = state && state->launcher_enabled.load(std::memory_order_relaxed);
    return app.windows().create_status_item(status_item_spec(launcher_enabled, login_item_on));
}

void handle_utility_menu_event(App& app, std::string_view id) {
    auto& windows = app.windows();
    if (id == "launcher") {
        (void)show_launcher(app, LauncherPage::root);
    } else if (id == "launcher-settings") {
        if (auto shown = show_launcher(app, LauncherPage::settings); !shown)
            windows.show_message("Launcher Settings", shown.error().message);
    } else if (id == "mail") {
        (void)open_workspace_from_launcher(app, std::nullopt);
    } else if (id == "caffeinate-start" || id == "caffeinate-stop") {
        windows.show_message("Caffeinate", "Caffeinate is not available yet.");
    } else if (id.substr(0, 8) == "capture-") {
        windows.show_message("Screenshot", "Screen capture is not available yet.");
    } else if (id == kStartAtLoginItem) {
        change_start_at_login(app);
    } else if (id == "quit") {
        windows.request_exit(0);
    }
}

}  // namespace kova_desktop::utility
