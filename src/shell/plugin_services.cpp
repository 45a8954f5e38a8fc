/*
 * Answers the plugin calls of pages by looking up a row for the key, checking the arguments
 * against the row's parameters and calling its body with the shell, the calling window and the
 * checked values. The rows sit in one table, built on first use and then kept. Window rows pass
 * through a template that picks the target window first, so their bodies run only when one was
 * found. Listeners and image resources are kept on the calling window, and their ids are looked up
 * only there. Sizes and positions are answered as GTK's logical values times the scale, and points
 * from a page are divided by it.
 */
#include "shell/plugin_services.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "native/autostart.hpp"
#include "shell/desktop_shell.hpp"
#include "native/linux/glib_ptr.hpp"
#include "shell/image_service.hpp"
#include "shell/path_service.hpp"
#include "shell/plugin_service_rows.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {
namespace {

using glib::GCharPtr;

using json::Member;
namespace types = json::types;

// ---- parameter declarations shared by many rows

PluginParam label_param() { return {"label", types::optional(types::text())}; }
PluginParam rid_param() { return {"rid", types::u32()}; }
PluginParam path_param() { return {"path", types::text()}; }
PluginParam number_param(std::string key) { return {std::move(key), types::number()}; }
json::SchemaRef byte_list() { return types::list(types::small_count()); }

// ---- windows

Json monitor_json(GdkMonitor* monitor) {
    // No monitor becomes JSON null, not an error, so callers can pass GDK's answer straight in.
    if (!monitor) return nullptr;
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    // GDK measures in logical pixels and the page gets physical ones: a monitor of 1920 by 1080 at
    // scale 2 is answered as 3840 by 2160, with its position and work area multiplied the same
    // way.
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    // GDK may know no model name, and a null char pointer must not be turned into a JSON string,
    // so that case becomes an explicit null.
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"size", {{"width", geometry.width * scale}, {"height", geometry.height * scale}}},
                {"position", {{"x", geometry.x * scale}, {"y", geometry.y * scale}}},
                {"workArea",
                 {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
                  {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}},
                {"scaleFactor", scale}};
}

// A widget has no GdkWindow until it is realized; before that the primary monitor stands in. That
// one can be null as well, which monitor_json accepts.
GdkMonitor* window_monitor(ShellWindow& window) {
    auto* display = gdk_display_get_default();
    if (auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.window)))
        return gdk_display_get_monitor_at_window(display, gdk_window);
    return gdk_display_get_primary_monitor(display);
}

// A window command acts on the window named by "label", else the caller's.
ShellWindow* target_window(PluginCall& call) {
    // Only an absent or null label means the caller. An empty string is still looked up as a
    // label, and a label that is not found gives null, which on_target turns into an error.
    auto label = call.args.optional_text("label");
    return label ? call.shell.find(*label) : &call.caller;
}

Error window_not_found() { return Error("window not found"); }

// The lower bound of 1 keeps the division in logical() from meeting a zero.
int scale_of(ShellWindow& window) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window.window))); }

// A page coordinate in logical pixels, clamped into what GDK can take.
int logical(double physical, int scale) {
    // Floor rather than truncation keeps a point on its side of the origin: -1 at scale 2 is -0.5
    // and becomes -1, where a plain cast would give 0.
    double value = physical / scale;
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined. Half the range leaves GDK room to add or subtract offsets without overflowing.
    constexpr double low = std::numeric_limits<int>::min() / 2, high = std::numeric_limits<int>::max() / 2;
    return static_cast<int>(std::clamp(std::floor(value), low, high));
}

// One row per window query: the body gets the target window.
template <CommandOutcome (*Query)(PluginCall&, ShellWindow&)>
CommandOutcome on_target(PluginCall& call) {
    // The query is a template argument, not a captured value, so each instantiation is a plain
    // function whose address fits the body pointer of a row.
    ShellWindow* window = target_window(call);
    if (!window) return window_not_found();
    return Query(call, *window);
}

// The optional label comes first and the extra parameters follow. Arguments are checked in that
// order, so a label of the wrong type is reported before a bad "x".
template <CommandOutcome (*Query)(PluginCall&, ShellWindow&)>
PluginService window_row(std::string_view key, std::vector<PluginParam> extra = {}) {
    std::vector<PluginParam> params = {label_param()};
    params.insert(params.end(), extra.begin(), extra.end());
    return PluginService{key, std::move(params), &on_target<Query>};
}

CommandOutcome close_window(PluginCall& call, ShellWindow& w) { return call.shell.close(w.spec.label); }

CommandOutcome start_dragging(PluginCall&, ShellWindow& w) {
    auto* display = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(display);
    int px = 0, py = 0;
    // The call carries no pointer event, so the position is read from the seat. It is in root
    // window coordinates, which the move drag expects, and therefore is not scaled.
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &px, &py);
    // Button 1 is the primary button, taken to be the one held down; GDK_CURRENT_TIME stands in
    // for the timestamp of an event that is not at hand.
    gtk_window_begin_move_drag(w.window, 1, px, py, GDK_CURRENT_TIME);
    return Json(nullptr);
}

// The new state is the opposite of the flag kept on the window, so the toggle is only as current
// as that flag.
CommandOutcome toggle_maximize(PluginCall& call, ShellWindow& w) {
    return call.shell.set_maximized(w.spec.label, !w.maximized);
}

CommandOutcome title(PluginCall&, ShellWindow& w) {
    // GTK returns null for a window without a title; the page then gets an empty string. The text
    // belongs to GTK and is copied into the JSON.
    const char* text = gtk_window_get_title(w.window);
    return Json(text ? text : "");
}

CommandOutcome scale_factor(PluginCall&, ShellWindow& w) { return Json(scale_of(w)); }

// Serves both the inner_size and the outer_size row, so the two agree. A window of 800 by 600 at
// scale 2 is answered as 1600 by 1200.
CommandOutcome window_size(PluginCall&, ShellWindow& w) {
    int width = 0, height = 0, scale = scale_of(w);
    gtk_window_get_size(w.window, &width, &height);
    return Json{{"width", width * scale}, {"height", height * scale}};
}

// Serves inner_position and outer_position alike, scaled in the same way as the size.
CommandOutcome window_position(PluginCall&, ShellWindow& w) {
    int x = 0, y = 0, scale = scale_of(w);
    gtk_window_get_position(w.window, &x, &y);
    return Json{{"x", x * scale}, {"y", y * scale}};
}

// Fullscreen, maximized and minimized are read from flags on the ShellWindow, while focus,
// decoration and resizability are asked of GTK at the time of the call.
CommandOutcome is_fullscreen(PluginCall&, ShellWindow& w) { return Json(w.fullscreen); }
CommandOutcome is_maximized(PluginCall&, ShellWindow& w) { return Json(w.maximized); }
CommandOutcome is_minimized(PluginCall&, ShellWindow& w) { return Json(w.minimized); }
// A gboolean is an int; the comparison makes it a bool, so the page receives true or false and not
// 1 or 0.
CommandOutcome is_focused(PluginCall&, ShellWindow& w) { return Json(gtk_window_is_active(w.window) != FALSE); }
CommandOutcome is_visible(PluginCall& call, ShellWindow& w) { return Json(call.shell.is_visible(w.spec.label)); }
CommandOutcome is_decorated(PluginCall&, ShellWindow& w) { return Json(gtk_window_get_decorated(w.window) != FALSE); }
CommandOutcome is_resizable(PluginCall&, ShellWindow& w) { return Json(gtk_window_get_resizable(w.window) != FALSE); }
CommandOutcome answer_false(PluginCall&, ShellWindow&) { return Json(false); }
CommandOutcome answer_true(PluginCall&, ShellWindow&) { return Json(true); }
// Window-system notions that X11 does not have.
CommandOutcome answer_null(PluginCall&, ShellWindow&) { return Json(nullptr); }

// The setting holds for the whole process. The window is not used, but an unknown label still
// fails in on_target before this runs.
CommandOutcome theme(PluginCall&, ShellWindow&) {
    gboolean dark = FALSE;
    // GObject writes a gboolean through the pointer, so the variable must have that type and not
    // bool, and the null ends the argument list.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Json(dark ? "dark" : "light");
}

CommandOutcome current_monitor(PluginCall&, ShellWindow& w) { return monitor_json(window_monitor(w)); }

CommandOutcome primary_monitor(PluginCall&, ShellWindow&) {
    return monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default()));
}

CommandOutcome available_monitors(PluginCall&, ShellWindow&) {
    auto* display = gdk_display_get_default();
    Json list = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return list;
}

// The page's point is in physical pixels and is divided by the target window's scale, not by that
// of the monitor being sought: x 2880 at scale 2 looks up 1440. GDK may answer with a nearby
// monitor when the point lies on none.
CommandOutcome monitor_from_point(PluginCall& call, ShellWindow& w) {
    int scale = scale_of(w);
    return monitor_json(gdk_display_get_monitor_at_point(gdk_display_get_default(), logical(call.args.number("x"), scale),
                                                         logical(call.args.number("y"), scale)));
}

// The position is that of the pointer on the screen, not relative to the window; the window only
// supplies the scale.
CommandOutcome cursor_position(PluginCall&, ShellWindow& w) {
    auto* display = gdk_display_get_default();
    int px = 0, py = 0, scale = scale_of(w);
    gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &px, &py);
    return Json{{"x", px * scale}, {"y", py * scale}};
}

CommandOutcome all_windows(PluginCall& call) { return Json(call.shell.labels()); }

// ---- events

CommandOutcome listen(PluginCall& call) {
    auto target = call.args.optional_text("target");
    // An empty target is stored as no target, the same as leaving it out.
    if (target && target->empty()) target.reset();
    Listener listener{call.args.text("event"), std::move(target), call.args.unsigned_int("handler")};
    // Each window counts its own listeners, so two windows can hold the same id. The page needs
    // the answered number for unlisten.
    auto id = call.caller.next_listener++;
    call.caller.listeners[id] = std::move(listener);
    return Json(id);
}

// Only the caller's own listeners are searched, and erasing an id that is not there changes
// nothing, so a repeated call still answers null.
CommandOutcome unlisten(PluginCall& call) {
    call.caller.listeners.erase(call.args.unsigned_int("eventId"));
    return Json(nullptr);
}

// Passes a null target list, where emit_to passes a list with one label. An absent payload is
// delivered as JSON null in both.
CommandOutcome emit(PluginCall& call) {
    call.shell.deliver_event(nullptr, call.args.text("event"), call.args.value("payload"));
    return Json(nullptr);
}

CommandOutcome emit_to(PluginCall& call) {
    std::vector<std::string> targets = {call.args.text("target")};
    call.shell.deliver_event(&targets, call.args.text("event"), call.args.value("payload"));
    return Json(nullptr);
}

// ---- web views (one per window, labelled like it)

CommandOutcome all_webviews(PluginCall& call) {
    Json list = Json::array();
    for (const auto& label : call.shell.labels()) list.push_back({{"label", label}, {"windowLabel", label}});
    return list;
}

// The developer tools are off in this program: the toggle changes nothing.
CommandOutcome toggle_devtools(PluginCall&) { return Json(nullptr); }

// The allocation places the view inside its window, not on the screen, and is in logical pixels
// until scaled here.
CommandOutcome webview_position(PluginCall&, ShellWindow& w) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(w.view), &allocation);
    int scale = scale_of(w);
    return Json{{"x", allocation.x * scale}, {"y", allocation.y * scale}};
}

CommandOutcome webview_size(PluginCall&, ShellWindow& w) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(w.view), &allocation);
    int scale = scale_of(w);
    return Json{{"width", allocation.width * scale}, {"height", allocation.height * scale}};
}

// ---- application facts

CommandOutcome app_version(PluginCall& call) { return Json(call.shell.settings().version); }
CommandOutcome app_name(PluginCall& call) { return Json(call.shell.settings().product_name); }
CommandOutcome app_identifier(PluginCall& call) { return Json(call.shell.settings().identifier); }
CommandOutcome supports_multiple_windows(PluginCall&) { return Json(true); }
// The shell is built with the program and shares its version.
CommandOutcome shell_version(PluginCall& call) { return Json(call.shell.settings().version); }
// The program does not run from one of the package formats the service names.
CommandOutcome bundle_type(PluginCall&) { return Json(nullptr); }

// Application listeners wait for platform events (a back button) that this
// desktop never sends; they are kept so that removing one works.
CommandOutcome register_listener(PluginCall& call) {
    // These ids come from a counter and a map separate from those of listen, so an id from one
    // cannot be used to remove an entry of the other. The handler is kept as the parsed channel
    // id.
    auto id = call.caller.next_app_listener++;
    call.caller.app_listeners[id] = AppListener{call.args.text("event"), call.args.channel("handler")};
    return Json(id);
}

CommandOutcome remove_listener(PluginCall& call) {
    auto it = call.caller.app_listeners.find(call.args.unsigned_int("id"));
    // The id and the event name must both match. With id 3 registered for another event nothing is
    // removed, and the answer is null either way.
    if (it != call.caller.app_listeners.end() && it->second.event == call.args.text("event"))
        call.caller.app_listeners.erase(it);
    return Json(nullptr);
}

// ---- paths

CommandOutcome resolve_directory(PluginCall& call) {
    // The facts are requested again on each call, not kept between calls. The directory number has
    // already passed the range check of its parameter.
    auto facts = paths::current_directory_facts(call.shell.settings().identifier);
    return paths::resolve_directory(call.args.unsigned_int("directory"), call.args.optional_text("path"), facts);
}

CommandOutcome resolve(PluginCall& call) {
    // GLib allocates this string for the caller, so the smart pointer frees it once the path has
    // been resolved.
    GCharPtr cwd(g_get_current_dir());
    return Json(paths::resolve(call.args.texts("paths"), cwd.get()));
}

CommandOutcome normalize(PluginCall& call) { return Json(paths::normalize(call.args.text("path"))); }
CommandOutcome join(PluginCall& call) { return Json(paths::join(call.args.texts("paths"))); }
CommandOutcome dirname(PluginCall& call) { return paths::dirname(call.args.text("path")); }
CommandOutcome extname(PluginCall& call) { return paths::extname(call.args.text("path")); }
CommandOutcome basename(PluginCall& call) {
    // The view handed to basename points into this local string, so the string must stay alive
    // until that call returns.
    auto ext = call.args.optional_text("ext");
    return paths::basename(call.args.text("path"), ext ? std::optional<std::string_view>(*ext) : std::nullopt);
}
CommandOutcome is_absolute(PluginCall& call) { return Json(paths::is_absolute(call.args.text("path"))); }

// ---- images and resources

CommandOutcome keep_image(PluginCall& call, Result<ImageResource> image) {
    // A failed decode or read passes its error on and stores nothing. On success the image moves
    // into the caller's resources as a shared const object, and the page gets the id that the
    // rgba, size and close services take as "rid".
    if (!image) return std::move(image).error();
    return Json(call.caller.resources.add(std::make_shared<const ImageResource>(std::move(image).value())));
}

CommandOutcome image_new(PluginCall& call) {
    return keep_image(call, image_from_rgba(call.args.bytes("rgba"), call.args.unsigned_int("width"),
                                            call.args.unsigned_int("height")));
}

CommandOutcome image_from_bytes(PluginCall& call) {
    // The bytes need a named variable because the string_view only borrows them while decoding.
    auto bytes = call.args.bytes("bytes");
    return keep_image(call, decode_image(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

CommandOutcome image_from_path(PluginCall& call) { return keep_image(call, read_image_file(call.args.text("path"))); }

CommandOutcome image_rgba(PluginCall& call) {
    // The lookup goes to the caller's own resources, so an id that another window received does
    // not reach that window's image.
    auto image = call.caller.resources.image(call.args.unsigned_int("rid"));
    if (!image) return std::move(image).error();
    return Json((*image)->rgba);
}

CommandOutcome image_size(PluginCall& call) {
    auto image = call.caller.resources.image(call.args.unsigned_int("rid"));
    if (!image) return std::move(image).error();
    return Json{{"width", (*image)->width}, {"height", (*image)->height}};
}

CommandOutcome close_resource(PluginCall& call) { return call.caller.resources.close(call.args.unsigned_int("rid")); }

// ---- start at login (the same login item as the menus' check item)

Error no_autostart() { return Error("Start at login is not available."); }

// The check item shows what the service reports after each change.
CommandOutcome change_autostart(PluginCall& call, bool on) {
    auto* autostart = call.shell.autostart();
    if (!autostart) return no_autostart();
    // The order matters: make the change, read the state back, set the check item, and only then
    // report a failure. The menu thus follows the reported state even when the change failed; if
    // the state cannot be read, the item is left as it was.
    Status changed = on ? autostart->enable() : autostart->disable();
    if (auto now = autostart->is_enabled(); now) call.shell.set_menu_checked("start-at-login", *now);
    if (!changed) return changed;
    return Json(nullptr);
}

CommandOutcome autostart_enable(PluginCall& call) { return change_autostart(call, true); }
CommandOutcome autostart_disable(PluginCall& call) { return change_autostart(call, false); }
CommandOutcome autostart_is_enabled(PluginCall& call) {
    auto* autostart = call.shell.autostart();
    if (!autostart) return no_autostart();
    // A state that cannot be read is answered as an error, not as false, so the page can tell
    // "off" from "unknown".
    auto on = autostart->is_enabled();
    if (!on) return std::move(on).error();
    return Json(*on);
}

std::vector<PluginService> build_table() {
    auto event = PluginParam{"event", types::text()};
    auto payload = PluginParam{"payload", types::optional(types::any())};
    auto paths_list = PluginParam{"paths", types::list(types::text())};
    // The bounds are part of the type, so 0 or 24 is refused while the arguments are read and the
    // path code sees only 1 to 23.
    auto base_directory =
        json::Schema::unsigned_int("a base directory from 1 to 23", paths::kFirstBaseDirectory, paths::kLastBaseDirectory);
    // The keys are string literals, which is why a row can hold its key as a string_view. A new
    // window command should go through window_row, since a body entered directly gets no target
    // window and has to find one itself.
    std::vector<PluginService> table = {
        {"plugin:app|bundle_type", {}, &bundle_type},
        {"plugin:app|identifier", {}, &app_identifier},
        {"plugin:app|name", {}, &app_name},
        {"plugin:app|register_listener", {event, PluginParam::channel("handler")}, &register_listener},
        {"plugin:app|remove_listener", {event, {"id", types::u32()}}, &remove_listener},
        {"plugin:app|shell_version", {}, &shell_version},
        {"plugin:app|supports_multiple_windows", {}, &supports_multiple_windows},
        {"plugin:app|version", {}, &app_version},

        {"plugin:autostart|disable", {}, &autostart_disable},
        {"plugin:autostart|enable", {}, &autostart_enable},
        {"plugin:autostart|is_enabled", {}, &autostart_is_enabled},

        {"plugin:event|emit", {event, payload}, &emit},
        {"plugin:event|emit_to", {{"target", types::text()}, event, payload}, &emit_to},
        {"plugin:event|listen", {event, {"target", types::optional(types::text())}, {"handler", types::u32()}}, &listen},
        {"plugin:event|unlisten", {event, {"eventId", types::u32()}}, &unlisten},

        {"plugin:image|from_bytes", {{"bytes", byte_list()}}, &image_from_bytes},
        {"plugin:image|from_path", {path_param()}, &image_from_path},
        {"plugin:image|new", {{"rgba", byte_list()}, {"width", types::u32()}, {"height", types::u32()}}, &image_new},
        {"plugin:image|rgba", {rid_param()}, &image_rgba},
        {"plugin:image|size", {rid_param()}, &image_size},

        {"plugin:path|basename", {path_param(), {"ext", types::optional(types::text())}}, &basename},
        {"plugin:path|dirname", {path_param()}, &dirname},
        {"plugin:path|extname", {path_param()}, &extname},
        {"plugin:path|is_absolute", {path_param()}, &is_absolute},
        {"plugin:path|join", {paths_list}, &join},
        {"plugin:path|normalize", {path_param()}, &normalize},
        {"plugin:path|resolve", {paths_list}, &resolve},
        {"plugin:path|resolve_directory",
         {{"directory", base_directory}, {"path", types::optional(types::text())}},
         &resolve_directory},

        {"plugin:resources|close", {rid_param()}, &close_resource},

        {"plugin:webview|get_all_webviews", {}, &all_webviews},
        {"plugin:webview|internal_toggle_devtools", {}, &toggle_devtools},
        window_row<&webview_position>("plugin:webview|webview_position"),
        window_row<&webview_size>("plugin:webview|webview_size"),

        window_row<&answer_null>("plugin:window|activity_name"),
        window_row<&available_monitors>("plugin:window|available_monitors"),
        window_row<&close_window>("plugin:window|close"),
        window_row<&current_monitor>("plugin:window|current_monitor"),
        window_row<&cursor_position>("plugin:window|cursor_position"),
        {"plugin:window|get_all_windows", {}, &all_windows},
        window_row<&window_position>("plugin:window|inner_position"),
        window_row<&window_size>("plugin:window|inner_size"),
        window_row<&toggle_maximize>("plugin:window|internal_toggle_maximize"),
        window_row<&answer_false>("plugin:window|is_always_on_top"),
        window_row<&answer_true>("plugin:window|is_closable"),
        window_row<&is_decorated>("plugin:window|is_decorated"),
        window_row<&answer_true>("plugin:window|is_enabled"),
        window_row<&is_focused>("plugin:window|is_focused"),
        window_row<&is_fullscreen>("plugin:window|is_fullscreen"),
        window_row<&answer_true>("plugin:window|is_maximizable"),
        window_row<&is_maximized>("plugin:window|is_maximized"),
        window_row<&answer_true>("plugin:window|is_minimizable"),
        window_row<&is_minimized>("plugin:window|is_minimized"),
        window_row<&is_resizable>("plugin:window|is_resizable"),
        window_row<&is_visible>("plugin:window|is_visible"),
        window_row<&monitor_from_point>("plugin:window|monitor_from_point", {number_param("x"), number_param("y")}),
        window_row<&window_position>("plugin:window|outer_position"),
        window_row<&window_size>("plugin:window|outer_size"),
        window_row<&primary_monitor>("plugin:window|primary_monitor"),
        window_row<&scale_factor>("plugin:window|scale_factor"),
        window_row<&answer_null>("plugin:window|scene_identifier"),
        window_row<&start_dragging>("plugin:window|start_dragging"),
        window_row<&theme>("plugin:window|theme"),
        window_row<&title>("plugin:window|title"),
    };
    // The menu and tray rows come last. The search takes the first match, so a key repeated in
    // them would be hidden by the earlier row.
    for (auto rows : {menu_services(), tray_services()}) table.insert(table.end(), rows.begin(), rows.end());
    return table;
}

CommandOutcome unknown_service(std::string_view key) {
    return CommandError::sentence("The service " + std::string(key) + " does not exist.");
}

}  // namespace

// The table is built once, on the first call, and C++ makes that safe across threads. It is const
// afterwards, so the row pointers from find_plugin_service stay valid.
const std::vector<PluginService>& plugin_services() {
    static const std::vector<PluginService> table = build_table();
    return table;
}

// A linear search for the exact key, including its "plugin:" prefix; null when no row has it.
const PluginService* find_plugin_service(std::string_view key) {
    const auto& table = plugin_services();
    auto it = std::find_if(table.begin(), table.end(), [&](const PluginService& row) { return row.key == key; });
    return it == table.end() ? nullptr : &*it;
}

// Cuts at the first bar, and a key without one is returned whole. The result is a view into the
// key and lives no longer than the key's text.
std::string_view plugin_command_name(std::string_view key) {
    auto bar = key.find('|');
    return bar == std::string_view::npos ? key : key.substr(bar + 1);
}

CommandOutcome run_plugin_command(DesktopShell& shell, ShellWindow& caller, std::string_view key,
                                  const json::Payload* payload) {
    const PluginService* service = find_plugin_service(key);
    // The key is settled before the arguments are read, so an unknown service answers as such even
    // with a bad payload.
    if (!service) return unknown_service(key);
    // Argument errors name the short command, "close" and not "plugin:window|close".
    auto args = PluginArgs::read(plugin_command_name(key), service->params, payload);
    if (!args) return std::move(args).error();
    // The call only refers to the arguments, which end with this function. A body that keeps a
    // value for later must copy it, as listen does with the event name.
    PluginCall call{shell, caller, *args};
    return service->body(call);
}

}  // namespace kova_desktop::shell
