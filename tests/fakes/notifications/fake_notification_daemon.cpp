// A desktop notification service for tests, on the session bus of a
// dbus-run-session: org.freedesktop.Notifications as desktops answer it, and
// a listener for launcher-entry badge signals. Every notification and badge
// update is printed as one JSON line; "click ID" on standard input plays a
// click on notification ID (its default action).
//
//   kova-fake-notification-daemon      (prints {"ready":true} once it owns the name)

#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// GDBus checks incoming calls against this description and rejects unknown methods or wrong
// argument types itself. The format strings in on_call rely on that, so a signature changed here
// must change there too.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

// State shared by the D-Bus and input callbacks. They all run on the one main loop, so it needs no
// lock.
struct Daemon {
    GDBusConnection* bus = nullptr;
    // The last id handed out. It is raised before use, so the first notification gets 1 and 0
    // stays free for "replaces nothing".
    guint32 next = 0;
};

// Flushes after each line, because output to a pipe is buffered in blocks and a waiting test would
// otherwise not see the line.
void print(const Json& line) {
    std::puts(line.dump().c_str());
    std::fflush(stdout);
}

// The null destination broadcasts the signal to every subscriber. Callers pass a freshly made,
// floating variant, which the emit call consumes, so they must not unref it.
void emit(Daemon& daemon, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(daemon.bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  signal, parameters, nullptr);
}

// Keeps the hints whose value is a string and drops other types, such as a byte urgency or image
// data.
Json hints_of(GVariant* hints) {
    Json out = Json::object();
    GVariantIter iter;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, hints);
    // The loop call releases the previous value on each round, so the body must not unref it.
    // Leaving the loop early would require an unref.
    while (g_variant_iter_loop(&iter, "{&sv}", &key, &value))
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) out[key] = g_variant_get_string(value, nullptr);
    return out;
}

// Serves the four methods of the interface. Each branch completes its invocation exactly once,
// since the caller waits for that reply.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
    auto& daemon = *static_cast<Daemon*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
        const gchar* capabilities[] = {"body", "actions", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "kova-tests", "1", "1.2"));
    } else if (name == "Notify") {
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        gint32 timeout = 0;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        // The strings marked & point into parameters and must not be freed. The two containers
        // marked @ are new references, released below once the line is printed.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                      &timeout);
        // A replacement keeps the id it names and leaves the counter alone: with next at 4,
        // replaces 2 answers 2, and the following new notification gets 5.
        guint32 id = replaces ? replaces : ++daemon.next;
        Json action_list = Json::array();
        // Actions arrive as one flat list, key and label in turn, and are printed in that same
        // flat order.
        for (gsize i = 0; i < g_variant_n_children(actions); ++i) {
            const gchar* action = nullptr;
            g_variant_get_child(actions, i, "&s", &action);
            action_list.push_back(action);
        }
        print(Json{{"notify", {{"id", id}, {"app", app}, {"summary", summary}, {"body", body},
                               {"actions", action_list}, {"hints", hints_of(hints)}}}});
        g_variant_unref(actions);
        g_variant_unref(hints);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "CloseNotification") {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        print(Json{{"closed", id}});
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Sent after the method's own reply. Reason 3 means closed by a CloseNotification call.
        emit(daemon, "NotificationClosed", g_variant_new("(uu)", id, 3u));
    }
}

// Prints a launcher update with just the properties it carries.
void on_badge(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer) {
    const gchar* uri = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    Json badge{{"uri", uri}};
    gint64 count = 0;
    gboolean visible = FALSE;
    // The lookup needs the exact type, a 64-bit integer here. A missing or differently typed
    // property leaves its key out of the JSON, so a test can tell "not sent" from 0 or false.
    if (g_variant_lookup(properties, "count", "x", &count)) badge["count"] = count;
    if (g_variant_lookup(properties, "count-visible", "b", &visible)) badge["visible"] = visible != FALSE;
    g_variant_unref(properties);
    print(Json{{"badge", badge}});
}

// Handles one line per call. At end of input it removes the watch, which ends clicks but not the
// daemon: the main loop keeps serving the bus.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& daemon = *static_cast<Daemon*>(data);
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
    std::string text = line;
    g_free(line);
    if (text.rfind("click ", 0) == 0) {
        // Skips the six characters of "click ", so "click 12" gives id 12. The id is not compared
        // with those handed out.
        guint32 id = static_cast<guint32>(std::stoul(text.substr(6)));
        // The action goes out before the closing, so a client that forgets a notification once it
        // is closed still recognises the click. Reason 2 means dismissed by the user.
        emit(daemon, "ActionInvoked", g_variant_new("(us)", id, "default"));
        emit(daemon, "NotificationClosed", g_variant_new("(uu)", id, 2u));
    }
    return G_SOURCE_CONTINUE;
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer) { print(Json{{"ready", true}}); }
// Also runs when the name is already taken at the start, so a second daemon on the same bus leaves
// its loop and exits.
void on_name_lost(GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

}  // namespace

int main() {
    Daemon daemon;
    GError* error = nullptr;
    daemon.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!daemon.bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that waits for the ready
    // line finds the methods already served.
    g_dbus_connection_register_object(daemon.bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                      &daemon, nullptr, nullptr);
    // The null sender and object path accept badge updates from any application.
    g_dbus_connection_signal_subscribe(daemon.bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_badge, nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &daemon);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(daemon.bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 on_name_acquired, on_name_lost, loop, nullptr);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_io_channel_unref(input);
    g_dbus_node_info_unref(node);
    g_object_unref(daemon.bus);
    return 0;
}
