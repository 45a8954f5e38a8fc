/*
 * Exercises the single-instance handover over Unix sockets. A first SingleInstance::acquire on a
 * path becomes the running instance and listens; a later acquire on the same path sends its
 * arguments there and reports handed_over. Some tests use the real class on both ends, others play
 * the running instance by hand with raw sockets and a thread, to drop, ignore or answer
 * connections. The socket tests each use a file name of their own, so they do not meet. Helper
 * threads are joined before the assertions that follow them.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "core/unique_fd.hpp"
#include "main/single_instance.hpp"

namespace kova_desktop {
namespace {

using namespace std::chrono_literals;

// The process id in the folder name keeps test runs going at the same time from sharing sockets.
std::filesystem::path socket_path(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("kova-instance-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The argument lists a running instance received from later launches.
class HandedArguments {
public:
    // The returned callback holds a bare pointer to this object, so the object must outlive every
    // thread that may call it.
    std::function<void(std::vector<std::string>)> recorder() {
        return [this](std::vector<std::string> arguments) {
            std::lock_guard lock(mutex_);
            received_.push_back(std::move(arguments));
            arrived_.notify_all();
        };
    }
    // Everything received once the first list arrived; empty after the limit.
    std::vector<std::vector<std::string>> wait_for_first(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping, so a list that came before the call is not
        // missed, and a spurious wake-up does not end the wait.
        arrived_.wait_for(lock, limit, [&] { return !received_.empty(); });
        return received_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::string>> received_;
};

TEST(SingleInstance, SecondLaunchHandsItsArgumentsToTheFirst) {
    auto path = socket_path("handover.sock");
    // Files can stay behind after a run, so one left under a reused process id is cleared first.
    std::filesystem::remove(path);
    // Declared before the instance, whose serving thread uses it until it ends.
    HandedArguments handed;
    auto first = SingleInstance::acquire(path, {});
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_FALSE((*first)->handed_over());
    (*first)->listen(handed.recorder());

    auto second = SingleInstance::acquire(path, {"mailto:a@example.com", "--flag"});
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_TRUE((*second)->handed_over());
    auto received = handed.wait_for_first(5s);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0], (std::vector<std::string>{"mailto:a@example.com", "--flag"}));
}

UniqueFd connect_to(const std::filesystem::path& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    timeval limit{2, 0};  // a queue that is never drained fails the connect instead of hanging
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
    return fd;
}

UniqueFd listen_at(const std::filesystem::path& path) {
    // bind fails on a path that already exists, even when nobody listens there.
    std::filesystem::remove(path);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 8) != 0)
        return UniqueFd();
    return fd;
}

UniqueFd accept_within(int listener, std::chrono::milliseconds limit) {
    pollfd p{listener, POLLIN, 0};
    // Only a result of 1 means a connection is waiting; 0 is the time limit and -1 an error, and
    // both give an invalid descriptor.
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return UniqueFd();
    return UniqueFd(::accept(listener, nullptr, nullptr));
}

// Reads what a later launch sends until it shuts down its side.
std::string read_message(int fd) {
    std::string message;
    char buffer[4096];
    while (true) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 is the peer's shutdown and a negative value an error; either way what came so far is
        // returned.
        if (n <= 0) return message;
        message.append(buffer, static_cast<std::size_t>(n));
    }
}

TEST(SingleInstance, SlowClientsOfThisUserDoNotKeepASecondLaunchOut) {
    auto path = socket_path("slow.sock");
    std::filesystem::remove(path);
    HandedArguments handed;
    auto first = SingleInstance::acquire(path, {});
    ASSERT_TRUE(first.ok()) << first.error().message;
    (*first)->listen(handed.recorder());

    // More slow clients than the instance serves at once, each sending a
    // byte now and then and never finishing its message.
    std::vector<UniqueFd> slow;
    for (int i = 0; i < 24; ++i) {
        slow.push_back(connect_to(path));
        ASSERT_TRUE(slow.back().valid());
        ASSERT_EQ(::send(slow.back().get(), "{", 1, MSG_NOSIGNAL), 1);
    }
    std::atomic<bool> stop = false;
    // The thread reads slow without a lock, which holds only because the vector is left alone
    // until the join below.
    std::thread trickle([&] {
        while (!stop) {
            // MSG_NOSIGNAL turns a connection closed by the instance into an error instead of a
            // SIGPIPE that would end the test program; MSG_DONTWAIT keeps a full buffer from
            // stalling the loop.
            for (auto& fd : slow) (void)::send(fd.get(), " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(200ms);
        }
    });

    auto started = std::chrono::steady_clock::now();
    auto second = SingleInstance::acquire(path, {"mailto:b@example.com"});
    auto took = std::chrono::steady_clock::now() - started;
    // Stopped and joined before the assertions: a failing ASSERT returns from the test, and
    // destroying a thread that is still joinable terminates the program.
    stop = true;
    trickle.join();
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_TRUE((*second)->handed_over());
    EXPECT_LT(took, 2s);
    slow.clear();  // the slow clients give up halfway: that is no launch
    // wait_for_first returns as soon as one list is there, so this pause gives a wrongly delivered
    // half message time to show up in the comparison.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(handed.wait_for_first(5s), std::vector<std::vector<std::string>>{{"mailto:b@example.com"}});
}

TEST(SingleInstance, ASecondLaunchTriesAgainWhenTheInstanceDoesNotAnswer) {
    auto path = socket_path("retry.sock");
    UniqueFd listener = listen_at(path);
    ASSERT_TRUE(listener.valid());
    // A running instance that drops the first launch unanswered (as when it
    // is busy) and takes the second attempt.
    std::string message;
    std::thread instance([&] {
        UniqueFd dropped = accept_within(listener.get(), 5s);
        dropped.reset();
        UniqueFd served = accept_within(listener.get(), 5s);
        // Without a second attempt message stays empty and the comparison at the end fails.
        if (!served.valid()) return;
        message = read_message(served.get());
        (void)!::send(served.get(), "ok", 2, MSG_NOSIGNAL);
    });
    auto second = SingleInstance::acquire(path, {"--flag"});
    // message has no lock; the join orders the thread's write before the read below.
    instance.join();
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_TRUE((*second)->handed_over());
    EXPECT_EQ(message, R"({"arguments":["--flag"]})");
}

TEST(SingleInstance, ASecondLaunchGivesUpOnAnInstanceThatNeverAnswers) {
    auto path = socket_path("mute.sock");
    UniqueFd listener = listen_at(path);
    ASSERT_TRUE(listener.valid());
    std::atomic<bool> stop = false;
    std::atomic<int> attempts = 0;
    std::thread instance([&] {
        std::vector<UniqueFd> held;  // accepted and never answered
        while (!stop) {
            // The 20 ms limit lets the loop notice stop soon after acquire returns.
            pollfd p{listener.get(), POLLIN, 0};
            if (::poll(&p, 1, 20) == 1) {
                // Kept in held because closing it would show the launch a dropped connection
                // rather than silence.
                held.emplace_back(::accept(listener.get(), nullptr, nullptr));
                ++attempts;
            }
        }
    });
    auto second = SingleInstance::acquire(path, {}, HandOverPatience{900ms, 200ms});
    stop = true;
    instance.join();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, "The running instance did not answer.");
    EXPECT_GE(attempts, 2) << "tried more than once";
    EXPECT_TRUE(std::filesystem::exists(path)) << "a live instance's socket is never removed";
}

TEST(SingleInstance, StaleSocketIsReplaced) {
    auto path = socket_path("stale.sock");
    std::filesystem::remove(path);
    {
        // A socket file that nobody listens on any more.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        // bind creates the file and close does not remove it, which leaves the stale socket.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    auto instance = SingleInstance::acquire(path, {});
    ASSERT_TRUE(instance.ok()) << instance.error().message;
    EXPECT_FALSE((*instance)->handed_over());
}

TEST(SingleInstance, SocketPathNeedsAPrivateRuntimeFolder) {
    auto dir = std::filesystem::temp_directory_path() / ("kova-runtime-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Read access for others is enough to have the folder refused; with owner_all alone it is
    // accepted below.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::others_read);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_FALSE(single_instance_socket_path().ok());
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    auto path = single_instance_socket_path();
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path->parent_path(), dir);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(single_instance_socket_path().ok());
}

}  // namespace
}  // namespace kova_desktop
