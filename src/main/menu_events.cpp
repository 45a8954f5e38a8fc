/*
 * Maps menu ids to window actions and reads or changes the state of the launcher and chat windows.
 * Items that act on a view (back, forward, reload, zoom, close) take their target from
 * focused_view and do nothing when no window has focus. Zoom is kept as a percent per window in
 * the shared ViewState, which change_view_zoom writes, launcher_only_action reads and forget_view
 * clears. A menu click has no caller waiting for an answer, so handle_menu_event logs or drops
 * failures, while the other functions return theirs.
 */
#include "main/menu_events.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "downloads/downloads.hpp"
#include "main/presentation.hpp"
#include "updates/updates.hpp"
#include "utility/status_item/status_item.hpp"
#include "view/view_state.hpp"

namespace kova_desktop {
namespace {

void log_failure(const char* prefix, const Error& error) {
    std::fprintf(stderr, "%s%s\n", prefix, error.message.c_str());
}

}  // namespace

std::optional<std::string> focused_view(App& app) {
    for (const auto& label : app.windows().labels())
        if (app.windows().is_focused(label)) return label;
    return std::nullopt;
}

// The utility handler after the chain gets each id, including those already matched here, so an id
// handled in both places would act twice.
void handle_menu_event(App& app, std::string_view id) {
    if (id == "desktop-settings") {
        (void)open_desktop_settings_window(app);
    } else if (id == "connect") {
        (void)open_connect_window(app);
    } else if (id == "updates") {
        (void)updates::open_updates_window(app);
    } else if (id == "home") {
        (void)show_workspace(app);
    } else if (id == "back" || id == "forward") {
        if (auto label = focused_view(app)) (void)app.windows().evaluate_script(*label, id == "back" ? kBackScript : kForwardScript);
    } else if (id == "reload") {
        if (auto label = focused_view(app)) (void)app.windows().reload(*label);
    } else if (id == "downloads") {
        (void)downloads::open_downloads_window(app);
    } else if (id == "zoom_in" || id == "zoom_in_plus" || id == "zoom_out" || id == "zoom_reset") {
        if (auto changed = change_view_zoom(app, id); !changed) log_failure("Could not change view zoom: ", changed.error());
    } else if (id == "mail-new") {
        open_workspace_for_mail(app, nlohmann::json{{"type", "compose"}, {"mailto", "mailto:"}});
    } else if (id == "mail-inbox") {
        open_workspace_for_mail(app, nlohmann::json{{"type", "inbox"}});
    } else if (id == "close-pane" || id == "close-window") {
        if (auto closed = close_view(app, id == "close-window"); !closed) log_failure("Could not close view: ", closed.error());
    }
    // The status item's entries, and those of the application menu that act
    // on the launcher ("launcher", "start-at-login").
    utility::handle_utility_menu_event(app, id);
}

Status change_view_zoom(App& app, std::string_view item) {
    auto label = focused_view(app);
    if (!label) return {};
    auto* views = app.state<view::ViewState>();
    if (!views) return {};
    // The lock is held across the change so the stored percent always matches
    // what the web view accepted.
    std::lock_guard lock(views->mutex());
    // The _locked calls rely on the mutex taken above. The web view takes a factor, so 125 percent
    // is passed as 1.25; a failed set_zoom returns before the store and leaves the old percent in
    // place.
    auto next = view::next_zoom(item, views->percent_locked(*label));
    KOVA_TRY(app.windows().set_zoom(*label, next / 100.0));
    views->store_locked(*label, next);
    return {};
}

// Only close-pane on the workspace goes to the page as an event; for another focused window both
// ids close the window itself.
Status close_view(App& app, bool close_window) {
    auto label = focused_view(app);
    if (!label) return {};
    if (close_window || *label != "workspace") return app.windows().close(*label);
    return app.windows().evaluate_script(*label, kClosePaneScript);
}

void forget_view(App& app, const std::string& label) {
    if (auto* views = app.state<view::ViewState>()) views->forget(label);
}

Result<nlohmann::ordered_json> launcher_only_action(App& app, const std::string& label) {
    if (label != "launcher" && label != "chat") return Error("Only launcher windows support this action");
    bool fullscreen = KOVA_TRY(app.windows().is_fullscreen(label));
    std::uint16_t zoom = view::kDefaultZoom;
    if (auto* views = app.state<view::ViewState>()) zoom = views->percent(label);
    bool maximized = KOVA_TRY(app.windows().is_maximized(label));
    nlohmann::ordered_json state;
    state["fullscreen"] = fullscreen;
    state["maximized"] = maximized;
    state["zoom"] = zoom;
    return state;
}

// The first read also rejects other labels before anything is changed. A toggle sets the opposite
// of that read, an unknown action changes nothing, and the second read makes the answer what the
// window now reports.
Result<nlohmann::ordered_json> apply_window_action(App& app, const std::string& label, std::string_view action) {
    auto current = KOVA_TRY(launcher_only_action(app, label));
    if (action == "toggle_maximize") {
        KOVA_TRY(app.windows().set_maximized(label, !current["maximized"].get<bool>()));
    } else if (action == "toggle_fullscreen") {
        KOVA_TRY(app.windows().set_fullscreen(label, !current["fullscreen"].get<bool>()));
    }
    return launcher_only_action(app, label);
}

}  // namespace kova_desktop
