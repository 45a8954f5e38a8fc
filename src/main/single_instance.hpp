#pragma once
// One running instance per user: the first launch listens on a socket in
// $XDG_RUNTIME_DIR; a later launch hands its arguments over and exits.
// Only this user's processes are served, but even those may be slow or
// stuck: connections are served side by side, each for a bounded time, and
// a later launch that gets no answer tries again for a while before it
// gives up.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace kova_desktop {

namespace runtime {
class ConnectionServer;
}

// $XDG_RUNTIME_DIR/<identifier>.instance; fails when the variable is unset
// or not an absolute folder owned by this user.
Result<std::filesystem::path> single_instance_socket_path();

// How long a later launch keeps trying to reach a running instance that
// does not answer, and how long it waits for one answer.
struct HandOverPatience {
    std::chrono::milliseconds total{8000};
    std::chrono::milliseconds per_attempt{2500};
};

class SingleInstance {
public:
    using OnSecondLaunch = std::function<void(std::vector<std::string> arguments)>;

    // Either this process became the running instance (listening), or another
    // instance of this user took the arguments (`handed_over()` is true).
    static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket_path,
                                                           const std::vector<std::string>& arguments,
                                                           HandOverPatience patience = {});

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool handed_over() const { return !owns_socket_; }

    // Starts accepting later launches; `on_second_launch` runs on the
    // serving thread (post to the main thread from there).
    void listen(OnSecondLaunch on_second_launch);

private:
    SingleInstance(UniqueFd listener, std::filesystem::path path);

    bool owns_socket_;
    UniqueFd listener_;  // until `listen` hands it to the server
    std::filesystem::path path_;
    std::unique_ptr<runtime::ConnectionServer> server_;
};

}  // namespace kova_desktop
