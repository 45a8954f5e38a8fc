/*
 * Checks over D-Bus whether an accessibility registry can be reached, and sets NO_AT_BRIDGE when
 * it cannot. The address of the accessibility bus comes from the environment or, failing that,
 * from a question on the session bus. A failed connection or call is not reported; it only counts
 * as no answer.
 */
#include "shell/accessibility_bus.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <string_view>

#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::shell {
namespace {

using glib::GErrorPtr;
using glib::GObjectPtr;

// Each question is answered by a local daemon, or by no one; a start-up
// never waits long on it.
constexpr int kAnswerLimitMs = 1500;

// An empty variable counts as unset, so an empty AT_SPI_BUS_ADDRESS still leads to the question on
// the session bus.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

GObjectPtr<GDBusConnection> connect(const std::string& address) {
    GError* error = nullptr;
    // The message bus flag makes GIO introduce itself to the bus daemon, which a client must do
    // before its calls are routed.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GErrorPtr failed(error);
    return GObjectPtr<GDBusConnection>(connection);
}

// The reply of a method without arguments of the bus at `connection`, or null.
GVariant* ask(GDBusConnection* connection, const char* name, const char* path, const char* interface,
              const char* method, GVariant* arguments, const char* reply_type) {
    GError* error = nullptr;
    // A reply of another type than reply_type comes back as an error, so callers may unpack
    // without checking. The caller owns the reply and must unref it.
    GVariant* reply = g_dbus_connection_call_sync(connection, name, path, interface, method, arguments,
                                                  G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                  kAnswerLimitMs, nullptr, &error);
    GErrorPtr failed(error);
    return reply;
}

std::optional<std::string> accessibility_address(const std::string& session_address) {
    auto session = connect(session_address);
    if (!session) return std::nullopt;
    GVariant* reply =
        ask(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)");
    if (!reply) return std::nullopt;
    const char* address = nullptr;
    // "&s" borrows the string from the reply, so it is copied before the unref below.
    g_variant_get(reply, "(&s)", &address);
    std::optional<std::string> result;
    if (address && *address) result = std::string(address);
    g_variant_unref(reply);
    return result;
}

// A name without an owner still counts when the bus can start its service on demand, hence the
// second question.
bool answers_for(GDBusConnection* bus, const char* name) {
    constexpr const char* kBus = "org.freedesktop.DBus";
    if (GVariant* owned = ask(bus, kBus, "/org/freedesktop/DBus", kBus, "NameHasOwner", g_variant_new("(s)", name), "(b)")) {
        gboolean has_owner = FALSE;
        g_variant_get(owned, "(b)", &has_owner);
        g_variant_unref(owned);
        if (has_owner) return true;
    }
    GVariant* startable = ask(bus, kBus, "/org/freedesktop/DBus", kBus, "ListActivatableNames", nullptr, "(as)");
    if (!startable) return false;
    GVariantIter* names = nullptr;
    // "as" allocates an iterator that has to be freed, while the names it yields belong to
    // `startable`.
    g_variant_get(startable, "(as)", &names);
    bool found = false;
    const char* each = nullptr;
    while (!found && g_variant_iter_next(names, "&s", &each)) found = std::string_view(each) == name;
    g_variant_iter_free(names);
    g_variant_unref(startable);
    return found;
}

}  // namespace

BusAddresses bus_addresses_from_environment() {
    return {variable("DBUS_SESSION_BUS_ADDRESS"), variable("AT_SPI_BUS_ADDRESS")};
}

bool accessibility_registry_reachable(const BusAddresses& addresses) {
    std::optional<std::string> address = addresses.accessibility;
    // An address from the environment wins, even if connecting to it fails later. Searching
    // backwards from position 0 tests the prefix only: "disabled:" gives 0 and is not asked,
    // "unix:path=/run/bus" gives npos and is.
    if (!address && addresses.session && std::string_view(*addresses.session).rfind("disabled:", 0) != 0)
        address = accessibility_address(*addresses.session);
    if (!address) return false;
    auto bus = connect(*address);
    return bus && answers_for(bus.get(), "org.a11y.atspi.Registry");
}

void skip_accessibility_bridge_without_registry() {
    // A value already present is kept, even an empty one, and spares the D-Bus calls.
    if (std::getenv("NO_AT_BRIDGE")) return;
    if (!accessibility_registry_reachable(bus_addresses_from_environment())) g_setenv("NO_AT_BRIDGE", "1", FALSE);
}

}  // namespace kova_desktop::shell
