/*
 * Lets one process own a Unix socket and makes later launches pass their arguments to it. acquire
 * first tries to hand over, and binds the socket itself only when nobody listens. A message is one
 * JSON object, ended by the sender shutting down its writing side and answered with "ok". The
 * owner then calls listen, which gives the socket to a connection server; launches that connect
 * before that wait in the kernel's queue. Every wait on a connected socket is held to a deadline,
 * so a stuck peer cannot block a launch for good.
 */
#include "main/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/build_settings.hpp"
#include "json/strict_json.hpp"
#include "runtime/connection_server.hpp"

namespace kova_desktop {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxMessage = 256 * 1024;
constexpr std::size_t kMaxReply = 64;
constexpr std::chrono::milliseconds kConnectionTime{2000};
constexpr std::size_t kOpenConnections = 16;
constexpr int kListenBacklog = 16;
constexpr std::chrono::milliseconds kRetryPause{100};

std::string errno_text() { return std::strerror(errno); }

// Answers false when the path and its terminating zero do not fit: with Linux's 108-byte sun_path,
// 107 characters pass and 108 do not.
bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Asks the kernel, not the peer, for the user id. Both sides use it: a launch before it sends its
// arguments, the listener before it serves a connection. A failed query counts as another user.
bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::getuid();
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
    while (true) {
        // Rounded up, so a remainder of 0.4 ms still polls for 1 ms instead of ending the wait
        // early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        // The cap keeps the value within an int; a longer wait simply goes round the loop again.
        int ready = ::poll(&p, 1, static_cast<int>(std::min<decltype(left)>(left, 60'000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;  // the deadline is checked above
        // A hang-up or error counts as ready too, so the caller's next send or recv reports what
        // happened.
        return ready == 1 && (p.revents & (events | POLLHUP | POLLERR));
    }
}

bool write_all(int fd, const std::string& data, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < data.size()) {
        if (!wait_for(fd, POLLOUT, deadline)) return false;
        // Without MSG_NOSIGNAL, a peer that has closed its side would end this process with
        // SIGPIPE; here send fails instead.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the peer shuts down its side; false past the deadline or the limit.
bool read_all(int fd, std::string& out, std::size_t limit, Clock::time_point deadline) {
    char buffer[4096];
    while (true) {
        if (!wait_for(fd, POLLIN, deadline)) return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
        // Checked after appending, so the text may exceed the limit by up to one buffer before it
        // is refused.
        if (out.size() > limit) return false;
    }
}

// The outcome steers hand_over: taken ends the launch, nobody_listens lets it bind the socket
// itself, and no_answer leads to another try.
enum class HandOver { taken, nobody_listens, no_answer };

Result<HandOver> try_hand_over(const sockaddr_un& address, const std::string& message, Clock::time_point deadline) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return Error("Could not create the single-instance socket: " + errno_text());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // ENOENT means there is no socket file; ECONNREFUSED means the file is there but no
        // process listens on it.
        if (errno == ECONNREFUSED || errno == ENOENT) return HandOver::nobody_listens;
        if (errno == EAGAIN || errno == EINTR) return HandOver::no_answer;  // its queue is full
        return Error("Could not reach the running instance: " + errno_text());
    }
    if (!peer_is_this_user(fd.get())) return Error("The single-instance socket belongs to another user.");
    if (!write_all(fd.get(), message, deadline)) return HandOver::no_answer;
    ::shutdown(fd.get(), SHUT_WR);
    std::string reply;
    // A connection closed without a reply, as after a malformed message, counts as no answer too.
    if (!read_all(fd.get(), reply, kMaxReply, deadline) || reply != "ok") return HandOver::no_answer;
    return HandOver::taken;
}

// Hands the arguments to the running instance. Answers false when nobody
// listens on the socket (a stale file). A running instance that does not
// answer in time (busy with other clients, or starting) is tried again
// until the patience runs out.
Result<bool> hand_over(const sockaddr_un& address, const std::vector<std::string>& arguments,
                       const HandOverPatience& patience) {
    nlohmann::json message_json = {{"arguments", arguments}};
    std::string message = message_json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto give_up = Clock::now() + patience.total;
    while (true) {
        // With the defaults, attempts that get no answer start at about 0, 2600, 5200 and 7800 ms.
        // The last one is cut to 200 ms, because no attempt may run past the total of 8000.
        auto attempt_end = std::min(Clock::now() + patience.per_attempt, give_up);
        auto outcome = try_hand_over(address, message, attempt_end);
        if (!outcome) return std::move(outcome).error();
        if (*outcome == HandOver::taken) return true;
        if (*outcome == HandOver::nobody_listens) return false;
        if (Clock::now() + kRetryPause >= give_up) return Error("The running instance did not answer.");
        std::this_thread::sleep_for(kRetryPause);
    }
}

// The arguments of a later launch's message; nothing when the message is not
// one (a client that gave up halfway, or something else entirely).
std::optional<std::vector<std::string>> arguments_from(const std::string& message) {
    auto parsed = json::parse_strict(message);
    if (!parsed || !parsed->is_object() || !parsed->contains("arguments") || !(*parsed)["arguments"].is_array())
        return std::nullopt;
    std::vector<std::string> arguments;
    // Items that are not strings are skipped: ["a", 5] gives just "a". An empty list is still a
    // valid launch.
    for (const auto& item : (*parsed)["arguments"])
        if (item.is_string()) arguments.push_back(item.get<std::string>());
    return arguments;
}

}  // namespace

Result<std::filesystem::path> single_instance_socket_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime || runtime[0] != '/') return Error("XDG_RUNTIME_DIR is not set.");
    struct stat info {};
    // Any permission for group or others is refused: mode 0700 passes, 0750 does not. Other users
    // therefore cannot place a socket in the folder.
    if (::stat(runtime, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return Error("XDG_RUNTIME_DIR is not a private folder of this user.");
    // Appended, not added: GCC 12 misreports operator+ here (-Warray-bounds).
    std::string name = build::kIdentifier;
    name.append(".instance");
    return std::filesystem::path(runtime) / name;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const std::filesystem::path& socket_path,
                                                                const std::vector<std::string>& arguments,
                                                                HandOverPatience patience) {
    sockaddr_un address;
    if (!fill_address(socket_path, address)) return Error("The single-instance socket path is too long.");
    // Two rounds: a stale socket file is removed once and binding retried;
    // a launch that loses the race to bind hands over to the winner.
    for (int round = 0; round < 3; ++round) {
        auto handed = hand_over(address, arguments, patience);
        if (!handed) return std::move(handed).error();
        // The empty descriptor makes handed_over() true and keeps the destructor away from the
        // running instance's socket file.
        if (*handed) return std::unique_ptr<SingleInstance>(new SingleInstance(UniqueFd(), socket_path));

        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.valid()) return Error("Could not create the single-instance socket: " + errno_text());
        // bind creates the file in one step, so of two launches racing here one wins and the other
        // gets EADDRINUSE.
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ::chmod(socket_path.c_str(), 0600);
            if (::listen(fd.get(), kListenBacklog) != 0)
                return Error("Could not listen for later launches: " + errno_text());
            return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(fd), socket_path));
        }
        if (errno != EADDRINUSE) return Error("Could not bind the single-instance socket: " + errno_text());
        // Nobody answered a moment ago: a socket left behind by a process that
        // ended. Only a socket file is removed, never anything else.
        struct stat info {};
        // lstat does not follow links, so a symbolic link at this path is never taken for a
        // socket.
        if (::lstat(socket_path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() &&
            round == 0) {
            if (auto again = hand_over(address, arguments, patience); again && !*again) ::unlink(socket_path.c_str());
        }
    }
    // Reached when the address stays in use, for example because an ordinary file lies at the
    // path.
    return Error("Could not take the single-instance socket.");
}

void SingleInstance::listen(OnSecondLaunch on_second_launch) {
    if (!listener_.valid() || server_) return;
    runtime::ServeLimits limits;
    limits.connection_deadline = kConnectionTime;
    limits.max_connections = kOpenConnections;
    limits.max_input = kMaxMessage + 1;  // room to see the end after a message at the limit
    runtime::ConnectionServer::Hooks hooks;
    hooks.admit = peer_is_this_user;
    hooks.handle = [callback = std::move(on_second_launch)](std::string& input,
                                                            bool ended) -> runtime::ConnectionStep {
        if (input.size() > kMaxMessage) return {"", true};
        // Parsing waits until the sender has shut down its side, since half a message is not valid
        // JSON.
        if (!ended) return {};
        auto arguments = arguments_from(input);
        input.clear();
        if (!arguments) return {"", true};
        // Runs before "ok" is returned, so a slow callback uses up the time the later launch is
        // willing to wait.
        if (callback) callback(std::move(*arguments));
        return {"ok", true};
    };
    auto server = runtime::ConnectionServer::start(std::move(listener_), limits, std::move(hooks));
    if (!server) {
        std::fprintf(stderr, "Could not serve later launches: %s\n", server.error().message.c_str());
        return;
    }
    server_ = std::move(server).value();
}

// Ownership is noted before the descriptor moves on, and kept apart from it because listen gives
// the listener away while the file still has to be removed at the end.
SingleInstance::SingleInstance(UniqueFd listener, std::filesystem::path path)
    : owns_socket_(listener.valid()), listener_(std::move(listener)), path_(std::move(path)) {}

// The server ends first, then the file goes. An instance that handed over leaves the file to its
// owner.
SingleInstance::~SingleInstance() {
    server_.reset();
    if (owns_socket_) ::unlink(path_.c_str());
}

}  // namespace kova_desktop
