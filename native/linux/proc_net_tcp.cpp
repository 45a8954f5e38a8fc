#include "native/linux/proc_net_tcp.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace kova_desktop::native {
namespace {

constexpr std::string_view kListenState = "0A";

// Runs of blanks count as one separator. The views point into the caller's text and are valid only
// as long as it is.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const auto end = line.find(' ');
        fields.push_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end);
    }
    return fields;
}

template <class Number>
std::optional<Number> number_of(std::string_view text, int base) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be the number: in base 16 "1F90" gives 8080, while "1F90x", an empty
    // text or a value too large for the type gives none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The address bytes in network order: the kernel prints each 32-bit word of
// the address as it lies in memory, read as a number of this machine.
template <std::size_t Size>
std::optional<std::array<std::uint8_t, Size>> address_bytes(std::string_view hex) {
    if (hex.size() != Size * 2) return std::nullopt;
    std::array<std::uint8_t, Size> bytes{};
    for (std::size_t word = 0; word < Size / 4; ++word) {
        auto value = number_of<std::uint32_t>(hex.substr(word * 8, 8), 16);
        if (!value) return std::nullopt;
        // On a little-endian machine "0100007F" is read as 0x0100007F, whose bytes in memory are
        // 7F 00 00 01, that is 127.0.0.1.
        std::memcpy(bytes.data() + word * 4, &*value, 4);
    }
    return bytes;
}

// Whether a connection to 127.0.0.1 reaches a socket bound to the address;
// none when the text is not an address of the table's kind.
std::optional<bool> reaches_ipv4_loopback(std::string_view hex, TcpTable kind) {
    if (kind == TcpTable::ipv4) {
        auto bytes = address_bytes<4>(hex);
        if (!bytes) return std::nullopt;
        return *bytes == std::array<std::uint8_t, 4>{127, 0, 0, 1} || *bytes == std::array<std::uint8_t, 4>{0, 0, 0, 0};
    }
    auto bytes = address_bytes<16>(hex);
    if (!bytes) return std::nullopt;
    static constexpr std::array<std::uint8_t, 16> any{};
    static constexpr std::array<std::uint8_t, 16> mapped_loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
    // A socket bound to ::1 gives false, as an IPv4 connection does not arrive there.
    return *bytes == any || *bytes == mapped_loopback;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> loopback_listener_uids(std::string_view table, TcpTable kind,
                                                                 std::uint16_t port) {
    // The first line names the columns.
    const auto header_end = table.find('\n');
    if (header_end == std::string_view::npos) return std::nullopt;
    const auto header = fields_of(table.substr(0, header_end));
    if (header.size() < 8 || header[0] != "sl" || header[1] != "local_address") return std::nullopt;
    table.remove_prefix(header_end + 1);

    std::vector<std::uint32_t> uids;
    while (!table.empty()) {
        const auto end = table.find('\n');
        const auto fields = fields_of(table.substr(0, end));
        // The last row may lack its line break; the rest of the text is then consumed, which ends
        // the loop.
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        if (fields.empty()) continue;
        // sl, local address:port, remote address:port, state, queues, timer,
        // retransmits, uid, …
        if (fields.size() < 8) return std::nullopt;
        const auto colon = fields[1].find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        // Unlike the address, the port is printed as a plain number: "1F90" is 8080 on any
        // machine.
        auto local_port = number_of<std::uint16_t>(fields[1].substr(colon + 1), 16);
        auto uid = number_of<std::uint32_t>(fields[7], 10);
        auto reaches = reaches_ipv4_loopback(fields[1].substr(0, colon), kind);
        if (!local_port || !uid || !reaches) return std::nullopt;
        // Several matching sockets of one user add the same id more than once.
        if (fields[3] == kListenState && *local_port == port && *reaches) uids.push_back(*uid);
    }
    return uids;
}

}  // namespace kova_desktop::native
