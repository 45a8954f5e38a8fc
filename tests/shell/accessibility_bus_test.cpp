// Whether the accessibility bridge has a registry to talk to, asked of
// real buses: a private dbus-daemon stands in for the accessibility bus.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "shell/accessibility_bus.hpp"

// posix_spawnp takes the child's environment as an argument, so the test passes its own on.
extern char** environ;

namespace kova_desktop::shell {
namespace {

// A dbus-daemon of its own for one test, stopped when the test ends.
class PrivateBus {
public:
    // Starts the daemon and blocks until it has printed its address. If a step fails, the address
    // may stay empty, so each test asserts on it before using the bus.
    PrivateBus() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's descriptor 3 becomes the pipe's write end, the number that --print-address=3
        // tells the daemon to write to.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                        const_cast<char*>("--print-address=3"), nullptr};
        // A failed spawn leaves the pid unspecified; -1 keeps the destructor from signalling some
        // other process.
        if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's write end is closed by now, so a daemon that exits early gives end of file
        // rather than a hang. The 30 seconds limit the wait for each byte, not for the whole
        // address.
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 30000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(fds[0]);
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and reap the same pid a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

TEST(AccessibilityBus, WithoutAnyBusThereIsNoRegistry) {
    EXPECT_FALSE(accessibility_registry_reachable({}));
    EXPECT_FALSE(accessibility_registry_reachable({"unix:path=/nonexistent/kova-session-bus", std::nullopt}));
    EXPECT_FALSE(accessibility_registry_reachable({"disabled:", std::nullopt}));
    EXPECT_FALSE(accessibility_registry_reachable({std::nullopt, "unix:path=/nonexistent/kova-a11y-bus"}));
}

// The bus answers here but nobody owns the registry's name, so a working connection alone must not
// count.
TEST(AccessibilityBus, ABusWithoutTheRegistryIsNotEnough) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    EXPECT_FALSE(accessibility_registry_reachable({std::nullopt, bus.address()}));
}

TEST(AccessibilityBus, TheRegistryOnTheAccessibilityBusIsFound) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    GError* error = nullptr;
    // The message-bus flag makes GDBus send the Hello call that the daemon requires before any
    // other request.
    GDBusConnection* registry = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(registry, nullptr) << (error ? error->message : "");
    // On a fresh private bus no one competes for the name, so plain flags of 0 make this
    // connection its owner.
    GVariant* owned = g_dbus_connection_call_sync(registry, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.a11y.atspi.Registry", 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    ASSERT_NE(owned, nullptr) << (error ? error->message : "");
    g_variant_unref(owned);

    // Checked while the connection is still open, because the bus releases a name when its owner
    // disconnects.
    EXPECT_TRUE(accessibility_registry_reachable({std::nullopt, bus.address()}));
    g_object_unref(registry);
}

}  // namespace
}  // namespace kova_desktop::shell
