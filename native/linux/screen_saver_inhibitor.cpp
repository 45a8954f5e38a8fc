// Display-sleep holds through the desktop's screen-saver service
// (org.freedesktop.ScreenSaver), on a session-bus connection of their own:
// the service drops every hold of a connection that closes, so the holds go
// with this object or with the program.

#include <gio/gio.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "native/display_sleep.hpp"
#include "native/linux/dbus_refusal.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

using glib::GErrorPtr;
using glib::GObjectPtr;
using glib::GVariantPtr;

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
constexpr int kCallTimeoutMs = 5000;

class ScreenSaverInhibitor final : public DisplaySleepInhibitor {
public:
    ~ScreenSaverInhibitor() override {
        if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }

    Result<std::uint32_t> hold() override {
        std::lock_guard lock(mutex_);
        auto connection = connect();
        if (!connection) return std::move(connection).error();
        GError* raw = nullptr;
        GVariantPtr reply(g_dbus_connection_call_sync(
            *connection, kService, kPath, kInterface, "Inhibit", g_variant_new("(ss)", "Kova", "Kova Caffeinate"),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &raw));
        GErrorPtr error(raw);
        if (!reply) return Error(dbus_refusal(error.get()));
        guint32 cookie = 0;
        g_variant_get(reply.get(), "(u)", &cookie);
        return static_cast<std::uint32_t>(cookie);
    }

    void release(std::uint32_t hold) override {
        std::lock_guard lock(mutex_);
        if (!connection_ || g_dbus_connection_is_closed(connection_.get())) return;
        GVariantPtr reply(g_dbus_connection_call_sync(connection_.get(), kService, kPath, kInterface, "UnInhibit",
                                                      g_variant_new("(u)", hold), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                      kCallTimeoutMs, nullptr, nullptr));
    }

private:
    // The session bus that the desktop session named; GLib would otherwise
    // start a bus of its own, where no screen saver listens.
    Result<GDBusConnection*> connect() {
        if (connection_ && !g_dbus_connection_is_closed(connection_.get())) return connection_.get();
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address || !*address || std::string_view(address).rfind("disabled:", 0) == 0)
            return Error("no session bus");
        GError* raw = nullptr;
        auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        connection_.reset(g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &raw));
        GErrorPtr error(raw);
        if (!connection_) return Error(dbus_refusal(error.get()));
        // The program decides when it ends, not a closing bus.
        g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
        return connection_.get();
    }

    std::mutex mutex_;
    GObjectPtr<GDBusConnection> connection_;
};

}  // namespace

std::unique_ptr<DisplaySleepInhibitor> make_screen_saver_inhibitor() { return std::make_unique<ScreenSaverInhibitor>(); }

}  // namespace kova_desktop::native
