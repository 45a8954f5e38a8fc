/*
 * Spawns the service program, waits for its "ready" line, and afterwards steers it by synchronous
 * calls on the session bus. The queries and the refusal switch go through one helper that turns a
 * failure into a null reply. A failed query therefore looks like an empty list, and a failed
 * switch passes silently, so ready() should be checked first.
 */
#include "fakes/display_sleep/fake_screen_saver_client.hpp"

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace kova_desktop::testing {
namespace {

// The caller owns the reply and must unref it. A null `reply_type` accepts a reply of any type.
GVariant* call(const char* method, GVariant* parameters, const char* reply_type) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return nullptr;
    // Without auto-start, a call fails when nobody owns the name, instead of launching a screen
    // saver installed on the machine.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                  "com.kova.test.FakeScreenSaver", method, parameters,
                                                  reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
    g_object_unref(bus);
    return reply;
}

}  // namespace

FakeScreenSaver::FakeScreenSaver(const std::filesystem::path& program) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    // posix_spawn takes the path as it is, with no search through PATH. Resetting the pid on
    // failure keeps both the loop below and the destructor away from it.
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string said;
    pollfd wait{out[0], POLLIN, 0};
    // Ends on the marker, on end of output when the program exits early, or after 10 seconds
    // without output.
    while (pid_ > 0 && said.find("ready\n") == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
        char buffer[64];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ready_ = said.find("ready\n") != std::string::npos;
}

FakeScreenSaver::~FakeScreenSaver() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child, so its bus name is free before another instance starts.
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::vector<FakeScreenSaver::Hold> FakeScreenSaver::held() {
    std::vector<Hold> out;
    GVariant* reply = call("Held", nullptr, "(a(uss))");
    if (!reply) return out;
    GVariantIter* holds = nullptr;
    g_variant_get(reply, "(a(uss))", &holds);
    guint32 cookie = 0;
    const gchar* application = nullptr;
    const gchar* reason = nullptr;
    // The strings point into `reply`, so they are copied here, before it is released.
    while (g_variant_iter_loop(holds, "(u&s&s)", &cookie, &application, &reason))
        out.push_back({cookie, application, reason});
    g_variant_iter_free(holds);
    g_variant_unref(reply);
    return out;
}

std::vector<std::uint32_t> FakeScreenSaver::cookies() {
    std::vector<std::uint32_t> out;
    for (const auto& hold : held()) out.push_back(hold.cookie);
    return out;
}

void FakeScreenSaver::set_refusing(bool refusing) {
    // The call returns after the service has answered, so an Inhibit sent afterwards already meets
    // the new setting.
    if (GVariant* reply = call("SetRefusing", g_variant_new("(b)", refusing), nullptr)) g_variant_unref(reply);
}

}  // namespace kova_desktop::testing
