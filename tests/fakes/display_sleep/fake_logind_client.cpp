/*
 * Runs two child processes, first a dbus-daemon and then the given program, and reads each one's
 * standard output to learn when it can be used. The address the daemon prints goes into the
 * environment before the second process is spawned, which is how that process inherits it. Queries
 * open their own connection to the same address, and destruction ends the children in reverse
 * order.
 */
#include "fakes/display_sleep/fake_logind_client.hpp"

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kova_desktop::testing {
namespace {

// Starts argv with its standard output on a pipe and reads until `until`
// was written (or it stops writing); the pid, and what it wrote.
int start(std::vector<std::string> argv, std::string& said, const std::string& until) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    int pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's copy of the write end is closed by now, so a child that exits brings read() to
    // end of file instead of leaving the loop to its timeout.
    pollfd wait{out[0], POLLIN, 0};
    // The 10 seconds apply to each wait for output, not to the whole start. Searching all the text
    // so far finds a marker split over two reads.
    while (pid > 0 && said.find(until) == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
        char buffer[256];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    return pid;
}

void end(int pid) {
    // Must stay ahead of kill(), where -1 addresses every process the user may signal and 0 the
    // caller's own process group.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

void forget_system_bus() { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kova-test-system-bus", 1); }

FakeLogind::FakeLogind(const std::filesystem::path& program) {
    std::string said;
    bus_pid_ = start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, said, "\n");
    // An early return leaves ready_ false, and a daemon that did start is still ended by the
    // destructor, since its pid is already kept.
    if (bus_pid_ <= 0 || said.find('\n') == std::string::npos) return;
    address_ = said.substr(0, said.find('\n'));
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    said.clear();
    manager_pid_ = start({program.string()}, said, "ready\n");
    ready_ = said.find("ready\n") != std::string::npos;
}

FakeLogind::~FakeLogind() {
    end(manager_pid_);
    end(bus_pid_);
    forget_system_bus();
}

std::vector<FakeLogind::Inhibitor> FakeLogind::inhibitors() {
    std::vector<Inhibitor> out;
    // The message-bus flag makes the connection register with the daemon, which routes no calls
    // for it otherwise.
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address_.c_str(), flags, nullptr, nullptr, nullptr);
    if (!bus) return out;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                  "org.freedesktop.login1.Manager", "ListInhibitors", nullptr,
                                                  G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  nullptr);
    if (reply) {
        GVariantIter* list = nullptr;
        g_variant_get(reply, "(a(ssssuu))", &list);
        const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        guint32 uid = 0, pid = 0;
        // The & formats lend pointers into `reply`, so the strings are copied into `out` before
        // the reply is released.
        while (g_variant_iter_loop(list, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
            out.push_back({what, who, why, mode});
        g_variant_iter_free(list);
        g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return out;
}

}  // namespace kova_desktop::testing
