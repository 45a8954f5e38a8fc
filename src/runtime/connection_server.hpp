#pragma once
// Serves the connections of one listening socket on a thread of its own,
// side by side: every connection is read and answered as its bytes arrive,
// so a slow or silent client never holds up another. The clients of our
// loopback servers may be any local process, so every cost is bounded:
// each connection lives at most a fixed time from accept, whatever it is
// doing; its unread input is capped; at most a fixed number are open at once
// (a newcomer closes the oldest, which is nearest to its end anyway).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace kova_desktop::runtime {

// What a connection's protocol answers to the input gathered so far.
struct ConnectionStep {
    std::string output;  // bytes to send; nothing: wait for more input
    bool close = false;  // end the connection once `output` is sent
};

// Runs on the serving thread with a connection's unconsumed input and
// removes from its front what it used; `input_ended`: the peer has sent its
// last byte. A connection whose protocol waits for input that cannot come
// (ended, or the input cap reached) is closed.
using ConnectionHandler = std::function<ConnectionStep(std::string& input, bool input_ended)>;

struct ServeLimits {
    std::chrono::milliseconds connection_deadline{2000};  // from accept
    std::size_t max_connections = 16;
    std::size_t max_input = 16 * 1024;  // unconsumed bytes per connection
    // Serving ends by itself this long after the start; none: when stopped.
    std::optional<std::chrono::milliseconds> lifetime;
    // A failed accept ends serving; otherwise accepting pauses a moment
    // (the system is out of descriptors or memory) and resumes.
    bool end_on_accept_failure = false;
};

class ConnectionServer {
public:
    struct Hooks {
        ConnectionHandler handle;
        // Optional: a peer for which this answers false is closed at once.
        std::function<bool(int fd)> admit;
        // Optional: runs on the serving thread once serving has ended, for
        // whatever reason, after the listener was closed.
        std::function<void()> ended;
    };

    // Serves `listener`, a listening stream socket that the server now owns.
    static Result<std::unique_ptr<ConnectionServer>> start(UniqueFd listener, ServeLimits limits, Hooks hooks);

    // Stops at once: the listener and every connection are closed.
    ~ConnectionServer();
    ConnectionServer(const ConnectionServer&) = delete;
    ConnectionServer& operator=(const ConnectionServer&) = delete;

private:
    struct Loop;
    explicit ConnectionServer(std::unique_ptr<Loop> loop);
    std::unique_ptr<Loop> loop_;
    UniqueFd wake_;
    std::thread thread_;
};

}  // namespace kova_desktop::runtime
