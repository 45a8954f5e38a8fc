// A login manager for tests, on the "system" bus that DBUS_SYSTEM_BUS_ADDRESS
// names (a private bus of the test's own): org.freedesktop.login1.Manager's
// Inhibit and ListInhibitors as logind answers them. Inhibit hands out the
// write end of a pipe; the inhibitor lasts until every copy of it is closed.
//
//   kova-fake-logind      (prints "ready" once it owns the name)

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "fakes/display_sleep/serve_on_bus.hpp"

namespace {

// The signatures here must agree with the GVariant format strings in inhibit and on_call: four
// strings in and a descriptor handle out, or an array of (ssssuu).
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" name="what" direction="in"/>
      <arg type="s" name="who" direction="in"/>
      <arg type="s" name="why" direction="in"/>
      <arg type="s" name="mode" direction="in"/>
      <arg type="h" name="pipe_fd" direction="out"/>
    </method>
    <method name="ListInhibitors">
      <arg type="a(ssssuu)" name="inhibitors" direction="out"/>
    </method>
  </interface>
</node>)xml";

struct Inhibitor {
    std::string what, who, why, mode;
    guint32 uid = 0, pid = 0;
};

struct Manager {
    // By the read end of the inhibitor's pipe.
    std::map<int, Inhibitor> inhibitors;
};

// Allocated for each granted Inhibit and freed by on_hang_up. It carries the manager because the
// descriptor callback receives a single data pointer.
struct Watch {
    Manager* manager;
    int fd;
};

// Every copy of the write end is closed: the inhibitor ends.
gboolean on_hang_up(gint fd, GIOCondition, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    watch->manager->inhibitors.erase(fd);
    ::close(fd);
    delete watch;
    // Removing the source ensures the callback does not run again with the deleted watch or the
    // closed descriptor.
    return G_SOURCE_REMOVE;
}

void inhibit(Manager& manager, GDBusConnection* bus, const gchar* sender, GVariant* parameters,
             GDBusMethodInvocation* invocation) {
    const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    // The &s format borrows the strings from parameters, so nothing is freed here; Inhibitor later
    // keeps its own copies.
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    const std::string kind = mode;
    if (kind != "block" && kind != "delay") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                   "Invalid mode specification");
        return;
    }
    int pipe_ends[2];
    // Close-on-exec keeps the write end out of programs this process might start, where a stray
    // copy would hold the inhibitor open.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "pipe failed");
        return;
    }
    Inhibitor inhibitor{what, who, why, mode, 0, 0};
    // Asks the bus daemon for the caller's process id, waiting up to 5 seconds. If that fails the
    // pid stays 0 and the inhibitor is still granted.
    GVariant* credentials = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
        g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (credentials) {
        g_variant_get(credentials, "(u)", &inhibitor.pid);
        g_variant_unref(credentials);
    }
    // This is the uid of the fake itself, not one looked up for the caller.
    inhibitor.uid = ::getuid();
    manager.inhibitors[pipe_ends[0]] = inhibitor;
    // Nothing is read from the pipe: the hang-up condition alone signals that the last write end
    // has closed.
    g_unix_fd_add(pipe_ends[0], GIOCondition(G_IO_HUP | G_IO_ERR), on_hang_up, new Watch{&manager, pipe_ends[0]});
    // The list takes over the write end without duplicating it, so this function must not close it
    // separately.
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipe_ends[1], 1);
    // The handle value 0 is an index into the descriptor list, not a descriptor number.
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
    // Drops our reference so that the list can close its descriptor once the reply is done with
    // it. Keeping it would hold a write end open here and the hang-up would never come.
    g_object_unref(fds);
}

void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& manager = *static_cast<Manager*>(data);
    const std::string name = method;
    if (name == "Inhibit") {
        inhibit(manager, bus, sender, parameters, invocation);
    } else if (name == "ListInhibitors") {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(ssssuu)"));
        for (const auto& [fd, inhibitor] : manager.inhibitors)
            g_variant_builder_add(&list, "(ssssuu)", inhibitor.what.c_str(), inhibitor.who.c_str(),
                                  inhibitor.why.c_str(), inhibitor.mode.c_str(), inhibitor.uid, inhibitor.pid);
        // Building the reply value consumes the builder, so it needs no separate clearing. With no
        // inhibitors the reply is an empty array.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ssssuu))", &list));
    }
}

}  // namespace

int main() {
    // Handlers and watches hold plain pointers to this object, so it has to outlive the serving of
    // calls.
    Manager manager;
    // The property getter and setter are null because the interface declares no properties.
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    return kova_desktop::testing::serve_on_bus(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1",
                                               kIntrospection, &vtable, &manager);
}
