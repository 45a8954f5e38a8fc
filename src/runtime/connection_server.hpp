#pragma once
// Serves the connections of one listening socket on a thread of its own,
// side by side: every connection is read and answered as its bytes arrive,
// so a slow or silent client never holds up another. The clients of our
// loopback servers may be any local process, so every cost is bounded:
// each connection lives at most a fixed time from accept, whatever it is
// doing; its unread input is capped; at most a fixed number are open at once.
// When a newcomer finds every place taken, connections whose peer has gone
// are cleared first; then it closes the oldest connection that has not
// begun a wanted request (nearest to its end anyway). Connections that have
// keep up to half the places, so a client that opens and closes connections
// by the hundred cannot push out a browser that sends its request late.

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
    // The input so far begins a request this server serves (a valid request
    // line, say): the connection keeps its place when newcomers crowd in,
    // as long as such connections hold at most half the places.
    bool wanted = false;
    // With `close`: once `output` has gone out in full, serving ends. No
    // newcomer is taken and every other connection is closed; the `ended`
    // hook runs once this one has closed too (so the answer is not cut off).
    bool last = false;
    // Optional: runs on the serving thread once `output` has gone out in full.
    std::function<void()> on_sent = {};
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
