#pragma once
// Reading the kernel's TCP socket tables (/proc/net/tcp and /proc/net/tcp6):
// one row per socket with its local address and port, state and owner.
// Addresses are written as the kernel holds them, in hexadecimal words of
// this machine's byte order.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kova_desktop::native {

enum class TcpTable { ipv4, ipv6 };

// The owners' user ids of the listening sockets on `port` that a connection
// to 127.0.0.1 can reach: bound to 127.0.0.1 or to the any address, and in
// the IPv6 table to the any address (dual-stack) or to ::ffff:127.0.0.1.
// None when the text is not such a table.
std::optional<std::vector<std::uint32_t>> loopback_listener_uids(std::string_view table, TcpTable kind,
                                                                 std::uint16_t port);

}  // namespace kova_desktop::native
