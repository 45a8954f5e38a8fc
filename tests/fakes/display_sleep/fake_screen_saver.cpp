// A desktop screen-saver service for tests, on the session bus of a
// dbus-run-session: org.freedesktop.ScreenSaver's Inhibit and UnInhibit as
// desktops answer them (a cookie per hold; the holds of a connection that
// closes are dropped), plus a test interface that lists the cookies held
// and makes Inhibit refuse.
//
//   kova-fake-screen-saver      (prints "ready" once it owns the name)

#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <string>

#include "fakes/display_sleep/serve_on_bus.hpp"

namespace {

// GDBus checks incoming arguments against these signatures before on_call runs, so the
// g_variant_get formats there must match them. Both interfaces share one handler that looks at the
// method name alone, so a name may not occur in both.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit">
      <arg type="s" name="application_name" direction="in"/>
      <arg type="s" name="reason_for_inhibit" direction="in"/>
      <arg type="u" name="cookie" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg type="u" name="cookie" direction="in"/>
    </method>
  </interface>
  <interface name="com.kova.test.FakeScreenSaver">
    <method name="Held">
      <arg type="a(uss)" name="holds" direction="out"/>
    </method>
    <method name="SetRefusing">
      <arg type="b" name="refusing" direction="in"/>
    </method>
  </interface>
</node>)xml";

// `sender` is the caller's unique bus name. It decides who may release the hold and which holds go
// when a connection closes.
struct Hold {
    std::string sender;
    std::string application;
    std::string reason;
};

struct Service {
    std::map<guint32, Hold> holds;
    // Raised before use, so the first cookie is 42. Releases and refusals leave it alone, so a
    // released cookie is not handed out again short of wrapping around.
    guint32 next = 41;
    bool refusing = false;
};

void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& service = *static_cast<Service*>(data);
    const std::string name = method;
    // Each branch has to answer the invocation exactly once, because the return functions also
    // consume it. A refused call therefore returns right after its error.
    if (name == "Inhibit") {
        // Refusing affects new holds only; those already in the map stay and can still be
        // released.
        if (service.refusing) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                       "Inhibiting is not allowed in this session");
            return;
        }
        const gchar* application = nullptr;
        const gchar* reason = nullptr;
        // The two pointers borrow from `parameters`, which ends with the call; Hold keeps copies.
        g_variant_get(parameters, "(&s&s)", &application, &reason);
        guint32 cookie = ++service.next;
        service.holds[cookie] = Hold{sender, application, reason};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
    } else if (name == "UnInhibit") {
        guint32 cookie = 0;
        g_variant_get(parameters, "(u)", &cookie);
        auto found = service.holds.find(cookie);
        // Another connection's cookie gets the same error as an unknown one, and the hold stays in
        // force.
        if (found == service.holds.end() || found->second.sender != sender) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                       "No such inhibition");
            return;
        }
        service.holds.erase(found);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "Held") {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(uss)"));
        // The map is ordered by cookie, so holds are listed in the order they were granted.
        for (const auto& [cookie, hold] : service.holds)
            g_variant_builder_add(&list, "(uss)", cookie, hold.application.c_str(), hold.reason.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(uss))", &list));
    } else if (name == "SetRefusing") {
        // The "b" format writes a gboolean, which is as wide as an int, so the address of a C++
        // bool would not do here.
        gboolean refusing = FALSE;
        g_variant_get(parameters, "(b)", &refusing);
        service.refusing = refusing;
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

// A client that left the bus: its holds go with it.
void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      gpointer data) {
    auto& service = *static_cast<Service*>(data);
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    // Only a name that had an owner and now has none goes on. With (":1.7", ":1.7", "") the holds
    // of :1.7 are dropped, while a newcomer (":1.8", "", ":1.8") returns here.
    if (*new_owner != '\0' || *old_owner == '\0') return;
    std::erase_if(service.holds, [&](const auto& entry) { return entry.second.sender == old_owner; });
}

}  // namespace

int main() {
    // Lives on main's stack although callbacks hold its address, which works because serve_on_bus
    // blocks until the loop ends. The callbacks are dispatched from that loop on this one thread,
    // so no lock is needed. The subscription is made before the name is requested, so it is in
    // place by the time "ready" is printed.
    Service service;
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    return kova_desktop::testing::serve_on_bus(
        G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kIntrospection, &vtable,
        &service, [&service](GDBusConnection* bus) {
            g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                               "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                               on_owner_changed, &service, nullptr);
        });
}
