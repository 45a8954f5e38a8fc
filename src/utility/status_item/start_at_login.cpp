/*
 * Switches the login item through the managed autostart service and then asks the service for its
 * state, so the check mark follows the service and not the request.
 */
#include "utility/status_item/start_at_login.hpp"

namespace kova_desktop::utility {

Status set_launch_at_login(App& app, bool on) {
    auto* menu = app.state<StartAtLoginMenu>();
    if (!menu) return Error("Start at login is not available.");
    Status changed = on ? menu->service().enable() : menu->service().disable();
    auto now_on = menu->service().is_enabled();
    if (!now_on) return std::move(now_on).error();
    app.windows().set_menu_checked(kStartAtLoginItem, *now_on);
    // A failed switch is reported only here, after the mark is set.
    return changed;
}

bool launch_at_login(App& app) {
    auto* menu = app.state<StartAtLoginMenu>();
    if (!menu) return false;
    auto on = menu->service().is_enabled();
    return on && *on;
}

}  // namespace kova_desktop::utility
