// Display-sleep holds through the login manager, for sessions without a
// screen-saver service (a bare window manager): org.freedesktop.login1's
// Inhibit on the system bus hands out a descriptor, and the inhibitor lasts
// exactly as long as some process keeps that descriptor open. Each hold is
// its descriptor; releasing closes it, and so does this program's end.

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "core/unique_fd.hpp"
#include "native/display_sleep.hpp"
#include "native/linux/dbus_refusal.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

using glib::GErrorPtr;
using glib::GObjectPtr;
using glib::GVariantPtr;

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 5000;

// A connection of its own to the system bus: the descriptor, not the
// connection, keeps the inhibitor, so it is closed after each call.
Result<GObjectPtr<GDBusConnection>> connect_system_bus() {
    GError* raw = nullptr;
    glib::GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw));
    GErrorPtr error(raw);
    if (!address) return Error(dbus_refusal(error.get()));
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GObjectPtr<GDBusConnection> connection(
        g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &raw));
    error.reset(raw);
    if (!connection) return Error(dbus_refusal(error.get()));
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
}

class LogindIdleInhibitor final : public DisplaySleepInhibitor {
public:
    Result<std::uint32_t> hold() override {
        auto connection = connect_system_bus();
        if (!connection) return std::move(connection).error();
        GUnixFDList* raw_fds = nullptr;
        GError* raw = nullptr;
        GVariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(
            connection->get(), kService, kPath, kInterface, "Inhibit",
            g_variant_new("(ssss)", "idle:sleep", "Kova", "Kova Caffeinate", "block"), G_VARIANT_TYPE("(h)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw_fds, nullptr, &raw));
        GObjectPtr<GUnixFDList> fds(raw_fds);
        GErrorPtr error(raw);
        g_dbus_connection_close_sync(connection->get(), nullptr, nullptr);
        if (!reply) return Error(dbus_refusal(error.get()));
        gint32 index = -1;
        g_variant_get(reply.get(), "(h)", &index);
        // The list's own copy closes with it; ours is taken close-on-exec, so
        // no child process keeps the display awake after a release.
        UniqueFd held(fds ? g_unix_fd_list_get(fds.get(), index, nullptr) : -1);
        if (!held) return Error("org.freedesktop.login1 sent no inhibitor");
        std::lock_guard lock(mutex_);
        const std::uint32_t id = ++last_;
        held_.emplace(id, std::move(held));
        return id;
    }

    void release(std::uint32_t hold) override {
        std::lock_guard lock(mutex_);
        held_.erase(hold);
    }

private:
    std::mutex mutex_;
    std::uint32_t last_ = 0;
    std::map<std::uint32_t, UniqueFd> held_;
};

}  // namespace

std::unique_ptr<DisplaySleepInhibitor> make_logind_idle_inhibitor() { return std::make_unique<LogindIdleInhibitor>(); }

}  // namespace kova_desktop::native
