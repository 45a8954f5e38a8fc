#include "shell/plugin_services.hpp"

#include <nlohmann/json.hpp>

#include "shell/desktop_shell.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {
namespace {

Json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"size", {{"width", geometry.width * scale}, {"height", geometry.height * scale}}},
                {"position", {{"x", geometry.x * scale}, {"y", geometry.y * scale}}},
                {"workArea",
                 {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
                  {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}},
                {"scaleFactor", scale}};
}

GdkMonitor* window_monitor(ShellWindow& window) {
    auto* display = gdk_display_get_default();
    if (auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.window)))
        return gdk_display_get_monitor_at_window(display, gdk_window);
    return gdk_display_get_primary_monitor(display);
}

std::string text_arg(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

CommandOutcome not_available(std::string_view key) {
    return CommandError::sentence("The service " + std::string(key) + " is not available yet.");
}

CommandOutcome event_command(DesktopShell& shell, ShellWindow& caller, std::string_view command, const Json& args) {
    std::string event = text_arg(args, "event");
    if (command == "listen") {
        if (event.empty()) return CommandError::sentence("invalid args `event` for command `listen`: missing field");
        auto handler = args.find("handler");
        if (handler == args.end() || !handler->is_number_unsigned())
            return CommandError::sentence("invalid args `handler` for command `listen`: expected a number");
        Listener listener{event, std::nullopt, handler->get<std::uint64_t>()};
        if (auto target = text_arg(args, "target"); !target.empty()) listener.target = target;
        auto id = caller.next_listener++;
        caller.listeners[id] = std::move(listener);
        return Json(id);
    }
    if (command == "unlisten") {
        auto id = args.find("eventId");
        if (id != args.end() && id->is_number_unsigned()) caller.listeners.erase(id->get<std::uint64_t>());
        return Json(nullptr);
    }
    Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
    if (command == "emit") {
        shell.deliver_event(nullptr, event, payload);
        return Json(nullptr);
    }
    if (command == "emit_to") {
        std::vector<std::string> targets = {text_arg(args, "target")};
        shell.deliver_event(&targets, event, payload);
        return Json(nullptr);
    }
    return not_available("plugin:event|" + std::string(command));
}

CommandOutcome window_command(DesktopShell& shell, ShellWindow& caller, std::string_view command, const Json& args) {
    // A window command acts on the window named by "label", else the caller's.
    std::string label = text_arg(args, "label");
    ShellWindow* target = label.empty() ? &caller : shell.find(label);
    if (command == "get_all_windows") return Json(shell.labels());
    if (!target) return CommandError::sentence("window not found");
    GtkWindow* window = target->window;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    auto* display = gdk_display_get_default();

    if (command == "close") return shell.close(target->spec.label);
    if (command == "start_dragging") {
        GdkSeat* seat = gdk_display_get_default_seat(display);
        int px = 0, py = 0;
        gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &px, &py);
        gtk_window_begin_move_drag(window, 1, px, py, GDK_CURRENT_TIME);
        return Json(nullptr);
    }
    if (command == "internal_toggle_maximize") return shell.set_maximized(target->spec.label, !target->maximized);
    if (command == "title") return Json(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
    if (command == "scale_factor") return Json(scale);
    if (command == "inner_size" || command == "outer_size")
        return Json{{"width", width * scale}, {"height", height * scale}};
    if (command == "inner_position" || command == "outer_position") return Json{{"x", x * scale}, {"y", y * scale}};
    if (command == "is_fullscreen") return Json(target->fullscreen);
    if (command == "is_maximized") return Json(target->maximized);
    if (command == "is_minimized") return Json(target->minimized);
    if (command == "is_focused") return Json(gtk_window_is_active(window) != FALSE);
    if (command == "is_visible") return Json(shell.is_visible(target->spec.label));
    if (command == "is_decorated") return Json(gtk_window_get_decorated(window) != FALSE);
    if (command == "is_resizable") return Json(gtk_window_get_resizable(window) != FALSE);
    if (command == "is_always_on_top") return Json(false);
    if (command == "is_closable" || command == "is_maximizable" || command == "is_minimizable" || command == "is_enabled")
        return Json(true);
    if (command == "theme") {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return Json(dark ? "dark" : "light");
    }
    if (command == "current_monitor") return monitor_json(window_monitor(*target));
    if (command == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
    if (command == "available_monitors") {
        Json list = Json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
            list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        return list;
    }
    if (command == "monitor_from_point") {
        int px = args.value("x", 0), py = args.value("y", 0);
        return monitor_json(gdk_display_get_monitor_at_point(display, px / std::max(1, scale), py / std::max(1, scale)));
    }
    if (command == "cursor_position") {
        int px = 0, py = 0;
        gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &px, &py);
        return Json{{"x", px * scale}, {"y", py * scale}};
    }
    // Window-system notions that X11 does not have.
    if (command == "activity_name" || command == "scene_identifier") return Json(nullptr);
    return not_available("plugin:window|" + std::string(command));
}

CommandOutcome webview_command(DesktopShell& shell, ShellWindow& caller, std::string_view command) {
    if (command == "get_all_webviews") {
        Json list = Json::array();
        for (const auto& label : shell.labels()) list.push_back({{"label", label}, {"windowLabel", label}});
        return list;
    }
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(caller.view), &allocation);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(caller.view));
    if (command == "webview_position") return Json{{"x", allocation.x * scale}, {"y", allocation.y * scale}};
    if (command == "webview_size") return Json{{"width", allocation.width * scale}, {"height", allocation.height * scale}};
    return not_available("plugin:webview|" + std::string(command));
}

CommandOutcome app_command(DesktopShell& shell, std::string_view command) {
    const auto& settings = shell.settings();
    if (command == "version") return Json(settings.version);
    if (command == "name") return Json(settings.product_name);
    if (command == "identifier") return Json(settings.identifier);
    if (command == "supports_multiple_windows") return Json(true);
    return not_available("plugin:app|" + std::string(command));
}

}  // namespace

CommandOutcome run_plugin_command(DesktopShell& shell, ShellWindow& caller, std::string_view key, const Json& args) {
    // key: "plugin:<service>|<command>"
    auto bar = key.find('|');
    if (bar == std::string_view::npos) return not_available(key);
    std::string_view service = key.substr(7, bar - 7);
    std::string_view command = key.substr(bar + 1);
    if (service == "event") return event_command(shell, caller, command, args);
    if (service == "window") return window_command(shell, caller, command, args);
    if (service == "webview") return webview_command(shell, caller, command);
    if (service == "app") return app_command(shell, command);
    return not_available(key);
}

}  // namespace kova_desktop::shell
