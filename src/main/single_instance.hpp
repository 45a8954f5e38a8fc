#pragma once
// One running instance per user: the first launch listens on a socket in
// $XDG_RUNTIME_DIR; a later launch hands its arguments over and exits.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop {

// $XDG_RUNTIME_DIR/<identifier>.instance; fails when the variable is unset
// or not an absolute folder owned by this user.
Result<std::filesystem::path> single_instance_socket_path();

class SingleInstance {
public:
    using OnSecondLaunch = std::function<void(std::vector<std::string> arguments)>;

    // Either this process became the running instance (listening), or another
    // instance of this user took the arguments (`handed_over()` is true).
    static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket_path,
                                                           const std::vector<std::string>& arguments);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool handed_over() const { return listen_fd_ < 0; }

    // Starts accepting later launches; `on_second_launch` runs on the
    // listening thread (post to the main thread from there).
    void listen(OnSecondLaunch on_second_launch);

private:
    SingleInstance(int listen_fd, std::filesystem::path path) : listen_fd_(listen_fd), path_(std::move(path)) {}
    void accept_loop();

    int listen_fd_ = -1;
    int wake_fds_[2] = {-1, -1};
    std::filesystem::path path_;
    OnSecondLaunch on_second_launch_;
    std::thread thread_;
};

}  // namespace kova_desktop
