#include "utility/mcp/auth_callback.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>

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
    // The target ends at the blank before the version, or at the line's end
    // when a request line has no version.
    if (auto end = target.find_first_of(" \r\n"); end != std::string::npos) target.resize(end);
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
    while (std::chrono::steady_clock::now() < deadline) {
        UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) {
            if (auto query = serve_auth_callback(connection.get(), expected)) return *query;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Error("App sign-in timed out");
}

}  // namespace kova_desktop::utility::mcp
