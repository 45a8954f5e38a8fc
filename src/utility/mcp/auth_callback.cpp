#include "utility/mcp/auth_callback.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "connection/url.hpp"
#include "utility/chat/sse_framer.hpp"

namespace kova_desktop::utility::mcp {
namespace {

constexpr std::size_t kMaxRequestLine = 8192;
constexpr std::string_view kCallbackPath = "/mcp/callback?";

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

const std::string_view kCallbackReply =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
    "Sign-in received. Return to Kova.";

std::optional<std::string> serve_auth_callback(int connection, const std::string& expected) {
    const int flags = ::fcntl(connection, F_GETFL);
    if (flags < 0 || ::fcntl(connection, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
    timeval limit{2, 0};
    if (::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return std::nullopt;

    std::string line;
    char buffer[8192];
    while (line.size() < kMaxRequestLine && line.find('\n') == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, std::min(sizeof buffer, kMaxRequestLine - line.size()), 0);
        if (got <= 0) return std::nullopt;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    if (auto end = line.find('\n'); end != std::string::npos) line.resize(end + 1);
    if (!chat::valid_utf8(line) || line.compare(0, 4, "GET ") != 0) return std::nullopt;
    std::string target = line.substr(4);
    if (auto blank = target.find(' '); blank != std::string::npos) target.resize(blank);
    if (target.size() < kCallbackPath.size() || target.compare(0, kCallbackPath.size(), kCallbackPath) != 0)
        return std::nullopt;
    std::string query = target.substr(kCallbackPath.size());

    bool matched = false;
    std::size_t start = 0;
    while (start <= query.size() && !matched) {
        std::size_t amp = query.find('&', start);
        std::string_view pair(query.data() + start, (amp == std::string::npos ? query.size() : amp) - start);
        auto equals = pair.find('=');
        const std::string name = connection::form_decode(pair.substr(0, equals));
        const std::string value = equals == std::string_view::npos ? "" : connection::form_decode(pair.substr(equals + 1));
        matched = name == "state" && value == expected;
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    if (!matched || !write_all(connection, kCallbackReply)) return std::nullopt;
    return query;
}

Result<std::string> await_auth_callback(UniqueFd listener, const std::string& expected, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Sleeps until a browser connects or the time is up.
        pollfd ready{listener.get(), POLLIN, 0};
        int woke = ::poll(&ready, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60000)));
        if (woke < 0 && errno != EINTR) break;
        if (woke <= 0) continue;
        UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) continue;
        if (auto query = serve_auth_callback(connection.get(), expected)) return *query;
    }
    return Error("App sign-in timed out");
}

}  // namespace kova_desktop::utility::mcp
