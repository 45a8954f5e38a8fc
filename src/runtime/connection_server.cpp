#include "runtime/connection_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

namespace kova_desktop::runtime {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kAcceptPause{100};
constexpr std::size_t kReadChunk = 16 * 1024;
// Answers given to one burst of pipelined requests before the others get
// their turn.
constexpr int kAnswersPerTurn = 32;

struct Connection {
    UniqueFd fd;
    Clock::time_point deadline;
    std::string input;
    bool input_ended = false;
    std::string output;
    std::size_t sent = 0;
    bool closing = false;   // the output holds the last answer
    bool draining = false;  // the last answer went out: later input is read and dropped
    std::size_t drained = 0;
    bool wanted = false;  // has begun a request the protocol serves
    bool last = false;    // serving ends once its answer is out
    std::function<void()> on_sent;
};

bool output_pending(const Connection& c) { return c.sent < c.output.size(); }

// Errors that concern one connection that was queued, not the listener.
bool passing_accept_error(int error) {
    switch (error) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

int poll_timeout(Clock::time_point now, Clock::time_point next) {
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::min<decltype(wait)>(wait, INT_MAX));
}

}  // namespace

struct ConnectionServer::Loop {
    UniqueFd listener;
    int wake = -1;
    ServeLimits limits;
    Hooks hooks;
    std::deque<std::unique_ptr<Connection>> open;  // oldest first
    Clock::time_point end_at = Clock::time_point::max();
    Clock::time_point accept_paused_until = Clock::time_point::min();
    bool finishing = false;  // a last answer went out

    void run() {
        while (turn()) {
        }
        open.clear();
        listener.reset();
        if (hooks.ended) hooks.ended();
    }

    // One pass: wait for the next event or deadline and serve it. False when
    // serving ends.
    bool turn() {
        auto now = Clock::now();
        if (now >= end_at) return false;
        std::erase_if(open, [&](const auto& c) { return c->deadline <= now; });
        if (finishing) {
            std::erase_if(open, [](const auto& c) { return !c->last; });
            if (open.empty()) return false;
        }

        std::vector<pollfd> fds;
        fds.reserve(open.size() + 2);
        fds.push_back({wake, POLLIN, 0});
        bool accepting = !finishing && now >= accept_paused_until;
        fds.push_back({accepting ? listener.get() : -1, POLLIN, 0});
        Clock::time_point next = std::min(end_at, accepting ? Clock::time_point::max() : accept_paused_until);
        add_connections(fds);
        for (const auto& c : open) next = std::min(next, c->deadline);

        if (::poll(fds.data(), fds.size(), poll_timeout(now, next)) < 0) return errno == EINTR;
        if (fds[0].revents) return false;
        serve_polled(fds, 2);

        if (accepting && !finishing && fds[1].revents) return accept_newcomers();
        return true;
    }

    void add_connections(std::vector<pollfd>& fds) const {
        for (const auto& c : open) {
            short events = 0;
            if (output_pending(*c))
                events = POLLOUT;
            else if (c->draining || (!c->input_ended && c->input.size() < limits.max_input))
                events = POLLIN;
            fds.push_back({c->fd.get(), events, 0});
        }
    }

    // Serves the connections that poll found ready; `fds` holds them from
    // `first` on, in the order of `open`. Closed connections leave.
    void serve_polled(const std::vector<pollfd>& fds, std::size_t first) {
        // `open` keeps its order and size until the sweep below.
        for (std::size_t i = 0; i < open.size(); ++i) {
            short revents = fds[i + first].revents;
            if (!revents) continue;
            Connection& c = *open[i];
            if (revents & POLLOUT)
                flush(c);
            else
                receive(c);
        }
        std::erase_if(open, [](const auto& c) { return !c->fd.valid(); });
    }

    // Before a newcomer pushes anyone out: what has arrived is served, and
    // connections whose peer has gone are cleared.
    void serve_ready() {
        std::vector<pollfd> fds;
        fds.reserve(open.size());
        add_connections(fds);
        if (::poll(fds.data(), fds.size(), 0) > 0) serve_polled(fds, 0);
    }

    // Closes one connection to make room: the oldest that has not begun a
    // wanted request, unless wanted ones hold more than half the places.
    void push_out_one() {
        const auto wanted =
            static_cast<std::size_t>(std::count_if(open.begin(), open.end(), [](const auto& c) { return c->wanted; }));
        const bool over_share = wanted > limits.max_connections / 2;
        auto victim = std::find_if(open.begin(), open.end(), [&](const auto& c) { return c->wanted == over_share; });
        open.erase(victim == open.end() ? open.begin() : victim);
    }

    // Accepts at most half the connection cap per pass: a connection
    // accepted in one pass then always gets the next pass's reading before
    // newcomers can push it out.
    bool accept_newcomers() {
        std::size_t batch = std::max<std::size_t>(1, limits.max_connections / 2);
        for (std::size_t n = 0; n < batch; ++n) {
            int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
                if (passing_accept_error(errno)) continue;
                if (limits.end_on_accept_failure) return false;
                accept_paused_until = Clock::now() + kAcceptPause;
                return true;
            }
            UniqueFd client(fd);
            if (hooks.admit && !hooks.admit(client.get())) continue;
            if (open.size() >= limits.max_connections) serve_ready();
            if (finishing) return true;  // a last answer went out meanwhile
            while (!open.empty() && open.size() >= limits.max_connections) push_out_one();
            auto c = std::make_unique<Connection>();
            c->fd = std::move(client);
            c->deadline = Clock::now() + limits.connection_deadline;
            open.push_back(std::move(c));
        }
        return true;
    }

    void receive(Connection& c) {
        char buffer[kReadChunk];
        if (c.draining) {
            // A peer that keeps sending after its last answer is not waiting
            // to read it: it is not drained further.
            ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
            if (n > 0) c.drained += static_cast<std::size_t>(n);
            if (n == 0 || c.drained > limits.max_input ||
                (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                c.fd.reset();
            return;
        }
        std::size_t room = limits.max_input > c.input.size() ? limits.max_input - c.input.size() : 0;
        if (room == 0) {  // only a hang-up or error is reported then
            c.fd.reset();
            return;
        }
        ssize_t n = ::recv(c.fd.get(), buffer, std::min(room, sizeof buffer), 0);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.fd.reset();
            return;
        }
        if (n == 0)
            c.input_ended = true;
        else
            c.input.append(buffer, static_cast<std::size_t>(n));
        answer(c);
    }

    // Gives the protocol the input and sends what it answers, as long as the
    // peer takes the answers at once.
    void answer(Connection& c) {
        for (int round = 0; round < kAnswersPerTurn && !c.closing; ++round) {
            std::size_t before = c.input.size();
            ConnectionStep step = hooks.handle(c.input, c.input_ended);
            c.output += step.output;
            c.closing = step.close;
            c.wanted = c.wanted || step.wanted;
            c.last = c.last || (step.last && step.close);
            if (step.on_sent) c.on_sent = std::move(step.on_sent);
            if (!c.closing && step.output.empty()) break;  // waits for more input
            if (!send_pending(c) || output_pending(c)) return;
            if (c.input.size() == before) break;
        }
        if (!c.closing && (c.input_ended || c.input.size() >= limits.max_input)) c.closing = true;
        if (c.closing) finish(c);
    }

    void flush(Connection& c) {
        if (!send_pending(c) || output_pending(c)) return;
        if (c.closing)
            finish(c);
        else
            answer(c);  // requests that arrived behind the one just answered
    }

    // Once the last answer is out, the sending side is shut and the rest of
    // the input dropped until the peer closes: closing with unread input
    // would reset the connection and could destroy the answer in transit.
    void finish(Connection& c) {
        if (!c.fd.valid() || !send_pending(c) || output_pending(c) || c.draining) return;
        if (c.last) finishing = true;
        c.input.clear();
        if (c.input_ended) {
            c.fd.reset();
            return;
        }
        ::shutdown(c.fd.get(), SHUT_WR);
        c.draining = true;
    }

    // False when the connection failed and was closed.
    bool send_pending(Connection& c) {
        while (output_pending(c)) {
            ssize_t n = ::send(c.fd.get(), c.output.data() + c.sent, c.output.size() - c.sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c.sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true;
            } else {
                c.fd.reset();
                return false;
            }
        }
        c.output.clear();
        c.sent = 0;
        if (c.on_sent) std::exchange(c.on_sent, nullptr)();
        return true;
    }
};

ConnectionServer::ConnectionServer(std::unique_ptr<Loop> loop) : loop_(std::move(loop)) {}

Result<std::unique_ptr<ConnectionServer>> ConnectionServer::start(UniqueFd listener, ServeLimits limits, Hooks hooks) {
    auto failed = [](const char* what) { return Error(std::string(what) + std::strerror(errno)); };
    int flags = ::fcntl(listener.get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return failed("Could not prepare the listening socket: ");
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) return failed("Could not prepare the listening socket: ");

    auto loop = std::make_unique<Loop>();
    loop->listener = std::move(listener);
    loop->wake = wake.get();
    if (limits.lifetime) loop->end_at = Clock::now() + *limits.lifetime;
    loop->limits = limits;
    loop->hooks = std::move(hooks);
    auto server = std::unique_ptr<ConnectionServer>(new ConnectionServer(std::move(loop)));
    server->wake_ = std::move(wake);
    try {
        server->thread_ = std::thread([loop = server->loop_.get()] { loop->run(); });
    } catch (const std::system_error& e) {
        return Error(std::string("Could not start serving: ") + e.what());
    }
    return server;
}

ConnectionServer::~ConnectionServer() {
    if (thread_.joinable()) {
        std::uint64_t one = 1;
        (void)!::write(wake_.get(), &one, sizeof one);
        thread_.join();
    }
}

}  // namespace kova_desktop::runtime
