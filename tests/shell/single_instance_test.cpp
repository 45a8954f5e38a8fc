#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "main/single_instance.hpp"

namespace kova_desktop {
namespace {

std::filesystem::path socket_path(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("kova-instance-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

TEST(SingleInstance, SecondLaunchHandsItsArgumentsToTheFirst) {
    auto path = socket_path("handover.sock");
    std::filesystem::remove(path);
    auto first = SingleInstance::acquire(path, {});
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_FALSE((*first)->handed_over());
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::string>> received;
    (*first)->listen([&](std::vector<std::string> arguments) {
        std::lock_guard lock(mutex);
        received.push_back(std::move(arguments));
        arrived.notify_all();
    });

    auto second = SingleInstance::acquire(path, {"mailto:a@example.com", "--flag"});
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_TRUE((*second)->handed_over());
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !received.empty(); }));
    EXPECT_EQ(received[0], (std::vector<std::string>{"mailto:a@example.com", "--flag"}));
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
