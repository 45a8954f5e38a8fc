/*
 * Builds the status item's menu once at set-up and carries out what the user picks from it.
 * build_status_item registers the autostart service, reads the login item's state and hands the
 * finished spec to the windows layer. Later each activation arrives in handle_utility_menu_event
 * as an id, and the ids written in the spec must match those compared there. The start-at-login
 * entry is the one with state: its check mark is read as the user's wish and then set again from
 * the service.
 */
#include "utility/status_item/status_item.hpp"

#include "utility/caffeinate/caffeinate_tray.hpp"
#include "utility/capture/capture_menu.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/status_item/start_at_login.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

using Kind = StatusMenuEntry::Kind;

StatusMenuEntry item(std::string id, std::string label, bool enabled = true) {
    return StatusMenuEntry{Kind::item, std::move(id), std::move(label), enabled, false, {}};
}

StatusItemSpec status_item_spec(App& app, bool launcher_enabled, bool login_item_on) {
    StatusItemSpec spec;
    spec.id = "kova-utility";
    spec.tooltip = "Kova";
    // While a recording runs its stop item heads the menu, then come
    // Caffeinate's entries, then every other.
    spec.entries = {capture::stop_recording_entry()};
    auto caffeinate = caffeinate_tray_entries(launcher_enabled);
    spec.entries.insert(spec.entries.end(), caffeinate.begin(), caffeinate.end());
    spec.entries.insert(spec.entries.end(), {
        item("launcher", "Open Launcher"),
        item("launcher-settings", "Launcher Settings…"),
        capture::build_screenshot_menu(app, launcher_enabled),
        item("mail", "Open Workspace"),
        StatusMenuEntry{Kind::check, std::string(kStartAtLoginItem), "Start Kova at Login", true, login_item_on, {}},
        item("quit", "Quit Kova"),
    });
    return spec;
}

// The mark is taken as the wanted state, so it must already have flipped when this runs. If
// switching fails, set_launch_at_login puts the mark back to what the service reports, a message
// is shown and no settings event goes out.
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
    // Registered first because set_launch_at_login and launch_at_login look this object up and
    // give up without it.
    auto& menu = app.states().emplace<StartAtLoginMenu>(app.platform().autostart);
    auto on = menu.service().is_enabled();
    // A state that cannot be read shows as off and does not stop the set-up.
    bool login_item_on = on && *on;
    app.windows().set_menu_checked(kStartAtLoginItem, login_item_on);
    auto* state = app.state<UtilityState>();
    bool launcher_enabled = state && state->launcher_enabled.load(std::memory_order_relaxed);
    return app.windows().create_status_item(status_item_spec(app, launcher_enabled, login_item_on));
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
        if (auto changed = set_caffeinate(app, id == "caffeinate-start"); !changed)
            windows.show_message("Caffeinate", changed.error().message);
    } else if (id.substr(0, 8) == "capture-") {
        // "capture-" has 8 characters; substr on a shorter id yields the whole id, which then does
        // not match. The capture code gets the full id and tells its own entries apart.
        if (auto done = capture::handle_capture_menu_event(app, id); !done)
            windows.show_message("Screenshot", done.error().message);
    } else if (id == kStartAtLoginItem) {
        change_start_at_login(app);
    } else if (id == "quit") {
        // An id that matches no branch is ignored.
        windows.request_exit(0);
    }
}

}  // namespace kova_desktop::utility
