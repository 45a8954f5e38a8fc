// The accessibility bus of the session: org.a11y.Bus on the session bus
// gives its address, and the registry on it is what every reader of other
// applications talks to first. Each check uses connections of its own,
// closed afterwards, so nothing is shared with GTK's own connections.

#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "native/accessibility_bus.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

using glib::GErrorPtr;
using glib::GObjectPtr;
using glib::GVariantPtr;

constexpr int kCallTimeoutMs = 5000;
// The registry is started on demand and answers slowly on a busy machine.
constexpr int kRegistryTimeoutMs = 15000;

GObjectPtr<GDBusConnection> connect(const char* address) {
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GObjectPtr<GDBusConnection> connection(
        g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr));
    if (connection) g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
}

struct ClosedAfterUse {
    GDBusConnection* connection;
    ~ClosedAfterUse() {
        if (connection) g_dbus_connection_close_sync(connection, nullptr, nullptr);
    }
};

// The accessibility bus that the session bus names (org.a11y.Bus starts
// it on demand); empty when there is none.
std::string address_from_session_bus() {
    // The bus the session named; GLib would otherwise start one of its own,
    // where nothing is accessible.
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session || !*session || std::string_view(session).rfind("disabled:", 0) == 0) return {};
    auto session_bus = connect(session);
    if (!session_bus) return {};
    ClosedAfterUse close_session{session_bus.get()};
    GVariantPtr reply(g_dbus_connection_call_sync(session_bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                  kCallTimeoutMs, nullptr, nullptr));
    if (!reply) return {};
    const gchar* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    return address ? address : "";
}

class SessionAccessibilityBus final : public AccessibilityBus {
public:
    bool reachable() override {
        // A reader takes the bus from AT_SPI_BUS_ADDRESS first, as libatspi
        // does, else from the session bus.
        std::string address;
        if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given && *given) address = given;
        else address = address_from_session_bus();
        if (address.empty()) return false;
        auto accessibility_bus = connect(address.c_str());
        if (!accessibility_bus) return false;
        ClosedAfterUse close_accessibility{accessibility_bus.get()};
        GVariantPtr pong(g_dbus_connection_call_sync(accessibility_bus.get(), "org.a11y.atspi.Registry",
                                                     "/org/a11y/atspi/registry", "org.freedesktop.DBus.Peer", "Ping",
                                                     nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kRegistryTimeoutMs, nullptr,
                                                     nullptr));
        return pong != nullptr;
    }

    Status enable_toolkit_accessibility() override {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return Error("This desktop has no accessibility setting.");
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema) return Error("This desktop has no accessibility setting.");
        const bool has_key = g_settings_schema_has_key(schema, "toolkit-accessibility");
        g_settings_schema_unref(schema);
        if (!has_key) return Error("This desktop has no accessibility setting.");
        GObjectPtr<GSettings> settings(g_settings_new("org.gnome.desktop.interface"));
        if (!g_settings_set_boolean(settings.get(), "toolkit-accessibility", TRUE))
            return Error("The accessibility setting could not be changed.");
        g_settings_sync();
        return {};
    }
};

}  // namespace

std::unique_ptr<AccessibilityBus> make_session_accessibility_bus() {
    return std::make_unique<SessionAccessibilityBus>();
}

}  // namespace kova_desktop::native
