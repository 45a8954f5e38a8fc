/*
 * Lets a test steer the running program: JSON objects arrive one per line on standard input, and
 * answers go out one per line on standard output with the request's id. The input watch reads a
 * line on the GLib main loop, parses it and passes it to one dispatcher, which calls the shell or
 * walks the GTK menus. Scripts and screenshots finish later, so they keep the id and may be
 * answered out of order. It works only when the environment switch is on; the recording opener is
 * made first and then handed to the driver.
 */
#include "shell/test_driver.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/strict_json.hpp"
#include "native/browser_opener.hpp"
#include "native/opener.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/menu_bar.hpp"
#include "shell/page_menu_host.hpp"
#include "shell/shell_window.hpp"
#include "shell/status_item.hpp"

namespace kova_desktop::shell {
namespace {

void reply(const Json& id, bool ok, const Json& value) {
    // The result goes under "ok" or "error", so a reader can tell success by the key alone.
    Json line = {{"id", id}, {ok ? "ok" : "error", value}};
    // Compact output has no line breaks, which keeps one answer on one line. Invalid UTF-8 is
    // replaced instead of throwing, and the flush matters because the other side waits for the
    // line.
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

// Outside links are recorded instead of starting a browser.
class RecordingOpener final : public native::BrowserOpener {
public:
    bool open(std::string_view url) override {
        opened.emplace_back(url);
        // Reports success, so the caller carries on as if a browser had started.
        return true;
    }
    std::vector<std::string> opened;
};

bool driver_on() {
    const char* flag = std::getenv("KOVA_TEST_DRIVER");
    // Only the exact value "1" counts; "true" or "01" leave the driver off.
    return flag && std::string(flag) == "1";
}

// What the program asked the desktop to open or show.
class RecordingDesktopOpener final : public native::Opener {
public:
    Status open(std::string_view address) override {
        std::lock_guard lock(mutex_);
        opened_.emplace_back(address);
        return {};
    }
    // Records the path without checking that the file exists.
    Status reveal(const std::filesystem::path& file) override {
        std::lock_guard lock(mutex_);
        revealed_.push_back(file.string());
        return {};
    }
    Json records() const {
        // The same lock guards both lists, so one answer shows them at a single moment.
        std::lock_guard lock(mutex_);
        return Json{{"opened", opened_}, {"revealed", revealed_}};
    }

private:
    // Mutable because `records` is const and still has to lock.
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<std::string> revealed_;
};

struct Pending {
    DesktopShell* shell;
    Json id;
};

// A script evaluation that a navigation overtakes may never report back, so
// each one is answered at the latest after a time limit; whichever of the
// two comes second is ignored.
constexpr guint kScriptLimitMs = 5000;

// Two copies exist for each script, one for the timer and one for WebKit's callback. Each callback
// frees its own copy, while the shared flag tells it whether the other has answered.
struct PendingScript {
    Json id;
    std::shared_ptr<bool> answered = std::make_shared<bool>(false);
};

gboolean on_script_limit(gpointer data) {
    // The timer is never cancelled, so it also fires for scripts that finished long ago; it then
    // only frees its copy.
    std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
    if (!*pending->answered) {
        *pending->answered = true;
        reply(pending->id, false, "the script did not finish in time");
    }
    return G_SOURCE_REMOVE;
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
    GError* error = nullptr;
    // The finish call comes before the check of the flag, because a late result or error must
    // still be collected and released.
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (*pending->answered) {
        g_clear_error(&error);
        if (value) g_object_unref(value);
        return;
    }
    *pending->answered = true;
    // No value means that the script threw or could not be run; the message goes back as the
    // error.
    if (!value) {
        reply(pending->id, false, error ? error->message : "script failed");
        g_clear_error(&error);
        return;
    }
    // Undefined, null and values without a JSON form are all answered as a successful null.
    Json out = nullptr;
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
        char* text = jsc_value_to_json(value, 0);
        if (text) {
            auto parsed = json::parse_strict(text);
            if (parsed) out = std::move(parsed).value();
            g_free(text);
        }
    }
    g_object_unref(value);
    reply(pending->id, true, out);
}

void on_snapshot_done(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the pair allocated for the screenshot request, so each return frees it.
    std::unique_ptr<std::pair<Pending, std::string>> pending(static_cast<std::pair<Pending, std::string>*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!surface) {
        reply(pending->first.id, false, error ? error->message : "snapshot failed");
        g_clear_error(&error);
        return;
    }
    auto status = cairo_surface_write_to_png(surface, pending->second.c_str());
    cairo_surface_destroy(surface);
    // The value is the file's path whether or not writing worked; only the key differs.
    reply(pending->first.id, status == CAIRO_STATUS_SUCCESS, pending->second);
}

// The items of one submenu as GTK shows them: their text and the
// accelerator their label displays ("-" for a separator).
Json menu_items(ShellWindow& window, const std::string& title) {
    Json items = Json::array();
    // GTK hands over the list but not the widgets in it, so only the list is freed.
    GList* tops = gtk_container_get_children(GTK_CONTAINER(window.menubar));
    for (GList* top = tops; top; top = top->next) {
        const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(top->data));
        GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top->data));
        // Every top entry with this title is added to the same array; a title that matches none
        // gives an empty array, not an error.
        if (!label || title != label || !submenu) continue;
        GList* entries = gtk_container_get_children(GTK_CONTAINER(submenu));
        for (GList* entry = entries; entry; entry = entry->next) {
            if (GTK_IS_SEPARATOR_MENU_ITEM(entry->data)) {
                items.push_back("-");
                continue;
            }
            const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(entry->data));
            Json item = {{"label", text ? text : ""}, {"accelerator", ""}};
            if (GTK_IS_CHECK_MENU_ITEM(entry->data))
                item["checked"] = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(entry->data)) != FALSE;
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(entry->data));
            if (child && GTK_IS_ACCEL_LABEL(child)) {
                guint key = 0;
                GdkModifierType mods{};
                gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &mods);
                // Key 0 means that the label shows no accelerator, and the field stays an empty
                // string.
                if (key) {
                    gchar* name = gtk_accelerator_name(key, mods);
                    item["accelerator"] = name;
                    g_free(name);
                }
            }
            items.push_back(item);
        }
        g_list_free(entries);
    }
    g_list_free(tops);
    return items;
}

// A menu item's text, also where a picture stands beside it.
std::string item_label(GtkWidget* item) {
    // GTK returns a text only if the item's child is a label itself. An item holding a box with
    // picture and text gives null and is searched below.
    if (const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item))) return text;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (!child || !GTK_IS_CONTAINER(child)) return "";
    std::string found;
    GList* parts = gtk_container_get_children(GTK_CONTAINER(child));
    // Takes the first label with text directly inside the box; deeper containers are not searched.
    for (GList* part = parts; part && found.empty(); part = part->next)
        if (GTK_IS_LABEL(part->data)) found = gtk_label_get_text(GTK_LABEL(part->data));
    g_list_free(parts);
    return found;
}

// The item named `id` in a menu or any of its submenus.
GtkWidget* named_item(GtkWidget* menu, std::string_view id) {
    // Items without a submenu pass null in the recursion below, and a window without a page menu
    // bar does so from outside.
    if (!menu) return nullptr;
    GtkWidget* found = nullptr;
    GList* entries = gtk_container_get_children(GTK_CONTAINER(menu));
    // Goes depth first: an item's whole submenu is searched before its next neighbour, and the
    // first match ends the search.
    for (GList* entry = entries; entry && !found; entry = entry->next) {
        auto* widget = GTK_WIDGET(entry->data);
        if (!GTK_IS_MENU_ITEM(widget)) continue;
        if (const char* name = gtk_widget_get_name(widget); name && id == name) found = widget;
        else found = named_item(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)), id);
    }
    g_list_free(entries);
    return found;
}

// The status item's menu as GTK holds it: each entry's id (its widget
// name), text, whether it is enabled and shown, and its submenu.
Json status_entries(GtkWidget* menu) {
    Json items = Json::array();
    GList* entries = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* entry = entries; entry; entry = entry->next) {
        auto* widget = GTK_WIDGET(entry->data);
        // Separators are menu items in GTK too, so they must be sorted out before the general
        // case.
        if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
            items.push_back("-");
            continue;
        }
        const char* name = gtk_widget_get_name(widget);
        // A widget that was never named answers with its type name, such as GtkMenuItem. Names
        // starting with "Gtk" are therefore reported as no id.
        Json item = {{"id", name && std::string_view(name).rfind("Gtk", 0) != 0 ? name : ""},
                     {"label", item_label(widget)},
                     {"enabled", gtk_widget_get_sensitive(widget) != FALSE},
                     {"visible", gtk_widget_get_visible(widget) != FALSE}};
        if (GTK_IS_CHECK_MENU_ITEM(widget))
            item["checked"] = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != FALSE;
        // Only an item with a submenu gets "entries", so its presence tells a submenu from a plain
        // item.
        if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
            item["entries"] = status_entries(submenu);
        items.push_back(item);
    }
    g_list_free(entries);
    return items;
}

// Tries the operations in turn and returns at the first match. Most answer before returning;
// scripts and screenshots answer from their callbacks.
void handle(DesktopShell& shell, RecordingOpener& links, const RecordingDesktopOpener* desktop, const Json& request) {
    // The id is echoed as it came, of whatever JSON type; without one the answer carries null.
    Json id = request.value("id", Json(nullptr));
    std::string op = request.value("op", "");
    std::string label = request.value("window", "");
    ShellWindow* window = label.empty() ? nullptr : shell.find(label);
    if (!label.empty() && !window && op != "create") return reply(id, false, "no window " + label);

    if (op == "windows") {
        Json list = Json::array();
        for (const auto& name : shell.labels()) list.push_back(shell.describe_window(*shell.find(name)));
        return reply(id, true, list);
    }
    if (op == "opened_links") return reply(id, true, links.opened);
    // Null tells the test that the program runs with an opener that does not record.
    if (op == "opener") return reply(id, true, desktop ? desktop->records() : Json(nullptr));
    if (op == "stats") return reply(id, true, Json{{"commands", shell.counters.commands}, {"refused", shell.counters.refused}});
    if (op == "eval" && window) {
        std::string body = request.value("script", "");
        auto pending = std::make_unique<PendingScript>();
        pending->id = id;
        // The timer gets its own copy, made before the original is released to WebKit. The copy
        // shares the flag, so exactly one of the two answers.
        g_timeout_add(kScriptLimitMs, on_script_limit, std::make_unique<PendingScript>(*pending).release());
        // The text is the body of an async function: it may use await and needs a return to give a
        // value. With no world named, it runs in the page's own.
        webkit_web_view_call_async_javascript_function(window->view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                       nullptr, on_script_done, pending.release());
        return;
    }
    if (op == "menu" && window) {
        auto* item = shell.menu().item(*window, request.value("item", ""));
        if (!item) return reply(id, false, "no menu item");
        // Activation runs the connected handlers before it returns, so the answer follows their
        // work.
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        return reply(id, true, nullptr);
    }
    if (op == "menu_items" && window) return reply(id, true, menu_items(*window, request.value("menu", "")));
    if (op == "status_menu") {
        GtkWidget* menu = shell.status_item().menu();
        // The menu, unlike the tray icon, exists without a session bus, so this fails only before
        // the status item is created.
        if (!menu) return reply(id, false, "no status item");
        const auto& item = shell.status_item();
        return reply(id, true, Json{{"label", item.label()}, {"picture", item.picture_name()},
                                    {"tooltip", item.tooltip()}, {"entries", status_entries(menu)}});
    }
    if (op == "status_activate") {
        GtkWidget* item = shell.status_item().item(request.value("item", ""));
        if (!item) return reply(id, false, "no status menu item");
        // Takes the same signal path as a click, including the flip of a check entry.
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        return reply(id, true, nullptr);
    }
    // Opens the status menu (and, with "submenu", one of its submenus), as a
    // click on the tray icon would; "close" closes it.
    if (op == "status_popup") {
        GtkWidget* menu = shell.status_item().menu();
        if (!menu) return reply(id, false, "no status item");
        if (request.value("close", false)) {
            gtk_menu_popdown(GTK_MENU(menu));
            return reply(id, true, nullptr);
        }
        // Below the top edge of the screen, where a tray would put it.
        GdkRectangle anchor{request.value("x", 600), request.value("y", 0), 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(menu), gdk_get_default_root_window(), &anchor, GDK_GRAVITY_SOUTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
        // Without "submenu" the lookup uses an empty id, which is never filed, so nothing is
        // selected.
        if (GtkWidget* item = shell.status_item().item(request.value("submenu", ""))) {
            gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), item);
        }
        return reply(id, true, nullptr);
    }
    // Pages' menus: a window's menu bar, the open pop-up menu and the trays.
    if (op == "page_menu_bar" && window)
        return reply(id, true, window->page_menubar ? status_entries(window->page_menubar) : Json(nullptr));
    if (op == "page_popup") {
        GtkWidget* popup = shell.page_menus().open_popup();
        // A pop-up that was made but is not showing counts as none.
        if (!popup || !gtk_widget_get_visible(popup)) return reply(id, true, nullptr);
        // Closing hides the menu but its items can still be listed, so the answer shows what was
        // open.
        if (request.value("close", false)) gtk_menu_popdown(GTK_MENU(popup));
        return reply(id, true, status_entries(popup));
    }
    if (op == "page_trays") {
        Json trays = Json::array();
        for (const auto& [tray_id, tray] : shell.page_menus().trays())
            trays.push_back({{"id", tray_id},
                             {"title", tray->title()},
                             {"tooltip", tray->tooltip()},
                             {"visible", tray->visible()},
                             {"picture", tray->picture_file().string()},
                             {"entries", status_entries(tray->menu_widget())}});
        return reply(id, true, trays);
    }
    // Chooses an item of a window's page menu bar, or of a tray's menu.
    if (op == "page_menu_activate") {
        GtkWidget* menu = window ? window->page_menubar : nullptr;
        // A tray found by its id wins over the window's menu bar. If there is neither, the menu is
        // null and the search finds nothing.
        if (auto tray = shell.page_menus().tray(request.value("tray", ""))) menu = tray->menu_widget();
        GtkWidget* item = named_item(menu, request.value("item", ""));
        if (!item) return reply(id, false, "no page menu item");
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        return reply(id, true, nullptr);
    }
    if (op == "load_html" && window) {
        webkit_web_view_load_html(window->view, request.value("html", "").c_str(), request.value("base", "").c_str());
        // The answer means that loading was asked for, not that the page is ready.
        return reply(id, true, nullptr);
    }
    // A failure is answered as an error with null; the shell's message is not passed on.
    if (op == "navigate" && window) return reply(id, shell.navigate(label, request.value("url", "")).ok(), nullptr);
    if (op == "close" && window) return reply(id, shell.close(label).ok(), nullptr);
    if (op == "emit") {
        Json payload = request.value("payload", Json(nullptr));
        // The mere presence of "targets" picks the branch, so an empty list does not fall back to
        // all windows.
        if (request.contains("targets"))
            shell.emit_to(request["targets"].get<std::vector<std::string>>(), request.value("event", ""), payload);
        else
            shell.emit_all(request.value("event", ""), payload);
        return reply(id, true, nullptr);
    }
    if (op == "channel" && window) {
        std::uint64_t channel = request.value("channel", 0);
        // Messages go out in the array's order. Without any, the request only ends the channel.
        for (const auto& message : request.value("messages", Json::array())) shell.send_channel(label, channel, message);
        shell.runtime().main().post([&shell, view = window->view, channel] { shell.end_channel(view, channel); });
        return reply(id, true, nullptr);
    }
    if (op == "screenshot" && window) {
        // The pair keeps the id and the path until the snapshot is ready; the callback frees it.
        auto* pending = new std::pair<Pending, std::string>{Pending{&shell, id}, request.value("path", "")};
        webkit_web_view_get_snapshot(window->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                     nullptr, on_snapshot_done, pending);
        return;
    }
    if (op == "quit") {
        // Answered first, so the test gets its line before the shutdown starts.
        reply(id, true, nullptr);
        shell.request_exit(0);
        return;
    }
    // An operation that needs a window also ends here when the request names none, since its
    // condition above fails.
    reply(id, false, "unknown operation " + op);
}

// The shell is held by reference and must outlive the input watch; the openers are shared and stay
// alive with it.
struct Driver {
    DesktopShell& shell;
    std::shared_ptr<RecordingOpener> links;
    std::shared_ptr<native::Opener> desktop;
};

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
    auto& driver = *static_cast<Driver*>(data);
    auto& shell = driver.shell;
    // Hang-up or error without data ends the program. If data and hang-up come together, the
    // remaining lines are read first.
    if (!(condition & G_IO_IN)) {
        shell.request_exit(0);
        return G_SOURCE_REMOVE;
    }
    gchar* line = nullptr;
    gsize length = 0;
    // One line is read per call. Further lines that GLib has already buffered trigger the watch
    // again.
    auto status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    // The end of input quits the program, so it does not linger after its test has gone.
    if (status == G_IO_STATUS_EOF) {
        shell.request_exit(0);
        return G_SOURCE_REMOVE;
    }
    if (line) {
        auto parsed = json::parse_strict(line);
        g_free(line);
        // A line that is no valid JSON object gets no answer at all. The cast gives null for an
        // opener of another type, which the "opener" request reports.
        if (parsed && parsed->is_object())
            handle(shell, *driver.links, dynamic_cast<const RecordingDesktopOpener*>(driver.desktop.get()), *parsed);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

std::shared_ptr<native::Opener> test_opener() {
    // Null when the driver is off, so the caller can tell that no recording is wanted. The
    // recorder must be passed on to `start_test_driver` for its records to be readable.
    if (!driver_on()) return nullptr;
    return std::make_shared<RecordingDesktopOpener>();
}

void start_test_driver(DesktopShell& shell, std::shared_ptr<native::Opener> opener) {
    if (!driver_on()) return;
    auto links = std::make_shared<RecordingOpener>();
    // The shell and the driver share this recorder: one writes the links, the other reads them.
    shell.set_link_opener(links);
    GIOChannel* channel = g_io_channel_unix_new(0);
    // The watch owns the Driver and deletes it when it is removed, which happens once `on_input`
    // returns G_SOURCE_REMOVE.
    g_io_add_watch_full(channel, G_PRIORITY_DEFAULT, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input,
                        new Driver{shell, std::move(links), std::move(opener)}, [](gpointer data) { delete static_cast<Driver*>(data); });
    // The watch holds a reference of its own, so the channel lives on until the watch is removed.
    g_io_channel_unref(channel);
}

}  // namespace kova_desktop::shell
