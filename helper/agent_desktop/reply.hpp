#pragma once
// The one JSON reply on standard output. Libraries may print to standard
// output too, so the reply keeps the original descriptor for itself and
// points standard output at the null device.

#include <chrono>
#include <mutex>
#include <string>
#include <memory>

#include <nlohmann/json.hpp>

#include "outcome.hpp"

namespace agent_desktop {

// Exit codes: 0 with ok true; 1 for a failure reply; 2 when the command line
// itself is wrong.
inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

class ReplyChannel {
public:
    ReplyChannel();
    ~ReplyChannel();
    ReplyChannel(const ReplyChannel&) = delete;
    ReplyChannel& operator=(const ReplyChannel&) = delete;

    // Writes the reply once and returns the exit code to end with.
    int succeed(const nlohmann::json& data);
    int fail(const Failure& failure, int exit_code = exit_failure);

    // From `limit` on, the process answers TIMEOUT and ends, whatever it is
    // waiting for (another application may never answer).
    void arm_deadline(std::chrono::milliseconds limit);

private:
    // Shared with the watchdog thread, which may outlive this object while
    // the process ends.
    struct Shared {
        int fd = -1;
        std::mutex mutex;
        bool written = false;
        // Writes `text` unless a reply went out already.
        bool write_once(const std::string& text);
    };

    std::shared_ptr<Shared> shared_;
};

}  // namespace agent_desktop
