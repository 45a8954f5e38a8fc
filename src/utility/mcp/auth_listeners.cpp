/*
 * Opens one loopback listening socket per sign-in and hands it out once, by a random id. open
 * prepares the socket before taking the lock, then clears expired entries and files the new one;
 * take moves the socket out and erases its entry, so a second take of the same id fails. The mutex
 * guards the map, and whoever holds the UniqueFd owns the socket.
 */
#include "utility/mcp/auth_listeners.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <openssl/rand.h>

namespace kova_desktop::utility::mcp {
namespace {

Error system_error() { return Error(std::strerror(errno)); }

Result<std::string> new_listener_id() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("Sign-in unavailable");
    // Room for 32 digits and the final null; each snprintf overwrites the null left by the one
    // before.
    char hex[33];
    for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return std::string(hex, 32);
}

}  // namespace

Result<OpenedListener> AuthListeners::open(Clock::time_point now) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return system_error();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return system_error();
    if (::listen(socket.get(), 16) != 0) return system_error();
    socklen_t length = sizeof address;
    // Binding to port 0 let the system choose, so the real port for the URL must be read back.
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return system_error();
    const std::string id = KOVA_TRY(new_listener_id());

    std::lock_guard lock(mutex_);
    // Expired entries go before the count, so they do not use up places.
    for (auto it = pending_.begin(); it != pending_.end();)
        it = now - it->second.created >= kSignInLimit ? pending_.erase(it) : std::next(it);
    if (pending_.size() >= kMaxPendingSignIns) return Error("Too many pending sign-ins");
    pending_[id] = Pending{now, std::move(socket)};
    return OpenedListener{id, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/mcp/callback"};
}

Result<UniqueFd> AuthListeners::take(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return Error("Sign-in expired");
    UniqueFd listener = std::move(it->second.listener);
    pending_.erase(it);
    return listener;
}

}  // namespace kova_desktop::utility::mcp
