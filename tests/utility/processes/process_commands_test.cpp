// The two commands against real fixture children: listed, quit by exact
// instance, never a process that took over a recorded id.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "native/process_instances.hpp"
#include "support/test_app.hpp"
#include "utility/utility_state.hpp"

// POSIX leaves it to the program to declare this variable; posix_spawn passes it on as the child's
// environment.
extern char** environ;

namespace kova_desktop::utility::processes {
namespace {

using testing::error_text;
using testing::TestApp;
using testing::TestAppOptions;

// A sleeping child, killed and reaped when the fixture goes.
class Child {
public:
    Child() {
        char program[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {program, seconds, nullptr};
        // posix_spawn returns the error number itself and does not report through errno, so 0 is
        // success.
        EXPECT_EQ(::posix_spawn(&pid_, program, nullptr, nullptr, argv, environ), 0);
    }
    ~Child() {
        // pid_ is -1 once the child has been reaped. The test matters: kill with -1 would signal
        // every process this user may signal, and a reaped id may already belong to another
        // process.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    pid_t pid() const { return pid_; }
    // The signal that ended it, after waiting up to five seconds.
    int ended_by() {
        // Polls 500 times, 10 ms apart, so that a child that was never signalled fails the test
        // instead of hanging it.
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // Returns -1 for a child that exited by itself and 0, below, for one still running
                // at the limit; neither equals a signal number.
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    bool running() {
        int status = 0;
        // With WNOHANG, 0 means that the child exists and has not ended.
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }
    // Blocks until the child has ended and reaps it. Until then the kernel keeps the id in use, so
    // the recycling test depends on this step.
    void wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Puts the real process code into the test platform, so the commands see and signal actual
// children.
TestAppOptions real_processes() {
    TestAppOptions options;
    options.platform.processes = native::make_posix_child_processes();
    options.platform.process_instances = native::make_linux_process_instances();
    return options;
}

// An app with the launcher enabled, and the two commands as the launcher window sends them. The
// port is passed as JSON text, so it can be "null" or a number.
struct Launcher {
    TestApp t{real_processes()};
    Launcher() { t.app().state<UtilityState>()->launcher_enabled.store(true); }
    CommandOutcome list(const std::string& payload = "{}") { return t.call("launcher_processes", payload, "launcher"); }
    CommandOutcome quit(pid_t pid, std::uint32_t version, bool force, const std::string& port = "null") {
        return t.call("launcher_quit_process",
                      R"({"input":{"pid":)" + std::to_string(pid) + R"(,"version":)" + std::to_string(version) +
                          R"(,"force":)" + (force ? "true" : "false") + R"(,"port":)" + port + "}}",
                      "launcher");
    }
};

// Finds the row of one process in a listing, or nothing if it is not listed.
std::optional<Json> row_of(const CommandOutcome& listed, pid_t pid) {
    for (const auto& row : listed.json().at("rows"))
        if (row.at("pid") == pid) return row;
    return std::nullopt;
}

TEST(ProcessCommands, AFixtureChildIsListedAndQuit) {
    Launcher l;
    struct Case {
        bool force;
        int signal;
    };
    // Each round needs its own child, as the quit ends it: a plain quit must arrive as SIGTERM, a
    // forced one as SIGKILL.
    for (const Case c : {Case{false, SIGTERM}, Case{true, SIGKILL}}) {
        Child child;
        auto listed = l.list();
        ASSERT_TRUE(listed.ok()) << error_text(listed);
        EXPECT_EQ(listed.json().at("canQuit"), true);
        auto row = row_of(listed, child.pid());
        ASSERT_TRUE(row) << listed.json().dump();
        EXPECT_EQ(row->at("name"), "sleep");
        EXPECT_FALSE(row_of(listed, ::getpid())) << "this program never lists itself";
        // The version from the listing goes back with the id; together they name this one instance
        // of the process.
        auto quit = l.quit(child.pid(), row->at("version").get<std::uint32_t>(), c.force);
        EXPECT_TRUE(quit.ok()) << error_text(quit);
        EXPECT_EQ(child.ended_by(), c.signal);
    }
}

TEST(ProcessCommands, ARecordedInstanceWhoseIdNamesAnotherProcessIsNotSignalled) {
    Launcher l;
    Child child;
    auto row = row_of(l.list(), child.pid());
    ASSERT_TRUE(row);
    auto version = row->at("version").get<std::uint32_t>();
    // The id is right and the version is one off, as if the id had passed to another process since
    // the listing. Even a forced quit must then send nothing.
    auto quit = l.quit(child.pid(), version + 1, true);
    EXPECT_EQ(error_text(quit), "The selected process has ended or changed. Refresh and choose again.");
    EXPECT_TRUE(child.running());
}

// Makes the system hand out a chosen process id next; only root may.
bool next_pid_is(pid_t pid) {
    std::ofstream last("/proc/sys/kernel/ns_last_pid");
    if (!last) return false;
    // The kernel gives out the number after the last one used, so the file gets pid - 1.
    last << (pid - 1);
    // The stream buffers the number, so a refused write shows only after the flush.
    last.flush();
    return static_cast<bool>(last);
}

// Ends a listed child, starts another under the same id and then quits with the old version. The
// test is skipped where the id cannot be arranged.
TEST(ProcessCommands, AnIdRecycledAfterListingIsNotSignalled) {
    Launcher l;
    std::optional<Child> first(std::in_place);
    const pid_t pid = first->pid();
    auto row = row_of(l.list(), pid);
    ASSERT_TRUE(row);
    const auto version = row->at("version").get<std::uint32_t>();
    // Kills and reaps the first child, which frees its id.
    first.reset();
    // A later start time: the kernel counts start times in clock ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::optional<Child> second;
    // Another process may start between the write and the spawn and take the id. A child with a
    // different id is dropped and the step repeated, up to 20 times.
    for (int attempt = 0; attempt < 20 && !second; ++attempt) {
        if (!next_pid_is(pid)) GTEST_SKIP() << "the next process id cannot be chosen here";
        second.emplace();
        if (second->pid() != pid) second.reset();
    }
    if (!second) GTEST_SKIP() << "another process took the id first";
    auto quit = l.quit(pid, version, true);
    EXPECT_EQ(error_text(quit), "The selected process has ended or changed. Refresh and choose again.");
    EXPECT_TRUE(second->running());
}

TEST(ProcessCommands, ThisProgramAndProcessOneAreNotAllowed) {
    Launcher l;
    // For kill, 0 means the caller's own process group, -1 every process it may signal and -2 the
    // group 2, so none of them may reach it as a process id.
    for (pid_t pid : {pid_t{1}, ::getpid(), pid_t{0}, pid_t{-2}, pid_t{-1}}) {
        auto quit = l.quit(pid, 0, false);
        EXPECT_EQ(error_text(quit), "macOS declined the quit request: Operation not permitted") << pid;
    }
}

TEST(ProcessCommands, OnlyTheEnabledLauncherAsks) {
    Launcher l;
    const std::string refused = "Open the Kova launcher to manage your processes.";
    EXPECT_EQ(error_text(l.t.call("launcher_processes", "{}", "chat")), refused);
    EXPECT_EQ(error_text(l.t.call("launcher_quit_process", R"({"input":{"pid":2,"version":1,"force":false}})", "main")),
              refused);
    // With the flag off, even the launcher window is refused.
    l.t.app().state<UtilityState>()->launcher_enabled.store(false);
    EXPECT_EQ(error_text(l.list()), refused);
}

TEST(ProcessCommands, ArgumentsAreCheckedFirst) {
    Launcher l;
    EXPECT_NE(error_text(l.list(R"({"port":0})")), "");
    EXPECT_TRUE(l.list(R"({"port":null})").ok());
    // In turn: no version, no force, port 0, an unknown member, and a pid of 2147483648, one more
    // than a signed 32-bit number holds.
    for (const char* input : {R"({"pid":2,"force":false})", R"({"pid":2,"version":1})",
                              R"({"pid":2,"version":1,"force":false,"port":0})",
                              R"({"pid":2,"version":1,"force":false,"signal":9})", R"({"pid":2147483648,"version":1,"force":false})"}) {
        auto quit = l.t.call("launcher_quit_process", std::string(R"({"input":)") + input + "}", "launcher");
        EXPECT_FALSE(quit.ok()) << input;
        // The answer must be about the arguments: neither a process that was looked up and not
        // found, nor the wrong window.
        EXPECT_EQ(error_text(quit).find("The selected process"), std::string::npos) << error_text(quit);
        EXPECT_NE(error_text(quit), "Open the Kova launcher to manage your processes.");
    }
}

// A child that holds a listening socket on a loopback port.
struct Listener {
    int port = 0;
    std::optional<Child> child;
    Listener() {
        // Opened without SOCK_CLOEXEC, so the descriptor survives the start of the child program.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port in the address is still 0, so the system picks a free one; getsockname then
        // reads back which.
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(fd, 1), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        // Must come before the close below: the child's copy then keeps the port listening, and
        // with this program's copy gone the child is its only holder.
        child.emplace();  // inherits the socket
        ::close(fd);
    }
};

TEST(ProcessCommands, APortListsItsListenerOnly) {
    Launcher l;
    Listener server;
    Child bystander;
    auto listed = l.list(R"({"port":)" + std::to_string(server.port) + "}");
    ASSERT_TRUE(listed.ok()) << error_text(listed);
    ASSERT_EQ(listed.json().at("rows").size(), 1u) << listed.json().dump();
    auto row = listed.json().at("rows").at(0);
    EXPECT_EQ(row.at("pid"), server.child->pid());

    // The bystander is a real child but does not hold the port, so the quit is refused with the
    // sentence about the port and it goes on running.
    auto elsewhere = l.quit(bystander.pid(), 1, false, std::to_string(server.port));
    EXPECT_EQ(error_text(elsewhere), "This process is no longer listening on port " + std::to_string(server.port) +
                                         ". Refresh and choose again.");
    EXPECT_TRUE(bystander.running());
    // With the port, id and version all matching, the listener gets its SIGTERM.
    auto quit = l.quit(server.child->pid(), row.at("version").get<std::uint32_t>(), false, std::to_string(server.port));
    EXPECT_TRUE(quit.ok()) << error_text(quit);
    EXPECT_EQ(server.child->ended_by(), SIGTERM);
}

}  // namespace
}  // namespace kova_desktop::utility::processes
