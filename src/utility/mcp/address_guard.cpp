/*
 * Turns a URL text into a checked address, and that into an HTTP client tied to the network
 * addresses that passed. validate_app_url parses the text, puts the host in normal form and
 * accepts either an exact loopback host or a public HTTPS name. resolve_app_host then collects
 * addresses, from the resolver or from fixed loopback answers, and refuses the whole set if one of
 * them fails. pinned_app_client hands the surviving answers to the client as a pin. The order
 * matters: the loopback and suffix tests compare plain text, so they rely on normal_host having
 * run first.
 */
#include "utility/mcp/address_guard.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include <idn2.h>

#include "runtime/deadline.hpp"

namespace kova_desktop::utility::mcp {
namespace {

constexpr const char* kInvalid = "Invalid app URL";
constexpr const char* kNotReachable = "Use a public HTTPS hostname or an exact loopback server URL.";
constexpr const char* kPrivateAnswer = "The app hostname resolved to an unavailable or private network address.";

// Returns at least one label, even for an empty host, so callers may use back() without a check.
// Empty labels are kept: "a..b" gives "a", "" and "b", and a trailing dot leaves an empty last
// label.
std::vector<std::string_view> split_labels(std::string_view host) {
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return labels;
        start = dot + 1;
    }
}

// One part of an IPv4 address as the web reads it: decimal, 0x hexadecimal
// or 0-led octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    // An empty part is no number, but a bare "0x" is: once its prefix is gone no digits are left
    // and the value stays 0. A lone "0" keeps radix 10, while "010" is read as octal 8.
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= radix) return std::nullopt;
        value = value * radix + digit;
        if (value > 0xFFFFFFFFull * 256) return std::nullopt;  // past any valid address; stops overflow
    }
    return value;
}

// Decides whether a host must be read as an IPv4 address. One trailing dot is ignored, so
// "1.2.3.4." counts too.
bool ends_in_a_number(std::string_view host) {
    auto labels = split_labels(host);
    if (labels.back().empty()) {
        if (labels.size() == 1) return false;
        labels.pop_back();
    }
    std::string_view last = labels.back();
    // Plain digits count even when ipv4_number refuses them. "08" is not valid octal, yet a host
    // ending in it must fail as a bad address and not pass on as a name.
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
    return ipv4_number(last).has_value();
}

// Accepts one to four parts, where the last part fills all the bytes the earlier ones leave open.
std::optional<std::uint32_t> parse_ipv4(std::string_view host) {
    auto labels = split_labels(host);
    if (labels.back().empty() && labels.size() > 1) labels.pop_back();
    if (labels.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto label : labels) {
        auto n = ipv4_number(label);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // With two parts the last may take three bytes: "127.1" has the limit 1 << 24, so 1 fits and
    // the sum is (127 << 24) + 1, or 127.0.0.1. With four parts the limit is 256.
    const std::uint64_t last_limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= last_limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// The web's IPv6 text: lower-case hex, the first longest run of two or more
// zero pieces written as "::".
std::string compressed_ipv6(const std::array<std::uint16_t, 8>& pieces) {
    // Starting at length 1 keeps a single zero piece from being shortened, and the strict
    // comparison below keeps the first of two equally long runs.
    int best = -1, best_length = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[j] == 0) ++j;
        if (j - i > best_length) best = i, best_length = j - i;
        i = j == i ? i + 1 : j;
    }
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            // The piece before the run has already written its colon, so only one more is needed:
            // 1:0:0:0:0:0:0:1 becomes "1:" + ":" + "1". A run at the start has no such piece and
            // writes both.
            out += i == 0 ? "::" : ":";
            // The loop's own increment steps over the last zero of the run.
            i += best_length - 1;
            continue;
        }
        char piece[8];
        std::snprintf(piece, sizeof piece, "%x", pieces[i]);
        out += piece;
        if (i < 7) out += ":";
    }
    return out;
}

std::optional<std::array<std::uint16_t, 8>> ipv6_pieces(const std::string& text) {
    in6_addr address{};
    if (inet_pton(AF_INET6, text.c_str(), &address) != 1) return std::nullopt;
    std::array<std::uint16_t, 8> pieces{};
    // The address bytes are in network order, so the first of each pair is the high half: 0x20,
    // 0x01 gives 0x2001.
    for (int i = 0; i < 8; ++i) pieces[i] = static_cast<std::uint16_t>(address.s6_addr[2 * i] << 8 | address.s6_addr[2 * i + 1]);
    return pieces;
}

bool is_loopback_literal(const std::string& host) { return host == "127.0.0.1" || host == "localhost" || host == "[::1]"; }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Judges the name by its text alone; where it leads is checked later, on the resolved addresses.
// IP literals are refused here even when they are public.
bool public_domain(const std::string& host) {
    if (host.empty() || host.front() == '[' || parse_ipv4(host)) return false;
    // Single-label names are refused. So is a trailing dot, since "printer.local." would otherwise
    // slip past the suffix list below.
    if (host.find('.') == std::string::npos || host.back() == '.') return false;
    const bool plain = std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
    if (!plain) return false;
    // Each suffix begins with its dot, so "app.mylocal" is not taken for a ".local" name. The
    // comparison is case-sensitive and needs the lower-case host from normal_host.
    for (const char* suffix : {".localhost", ".local", ".localdomain", ".internal", ".home.arpa"})
        if (ends_with(host, suffix)) return false;
    return true;
}

// Zero means the scheme has no known default; callers test for it before using the port.
std::uint16_t default_port(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return 0;
}

// Takes the address in host byte order and compares its leading bits with each base. For example,
// 0xAC140101 masked to 12 bits is 0xAC100000, which is listed, so it is refused.
bool ipv4_refused(std::uint32_t a) {
    struct Range {
        std::uint32_t base;
        int bits;
    };
    static constexpr Range refused[] = {
        {0x00000000, 8},  {0x0A000000, 8},  {0x64400000, 10}, {0x7F000000, 8},  {0xA9FE0000, 16},
        {0xAC100000, 12}, {0xC0000000, 24}, {0xC0000200, 24}, {0xC0586300, 24}, {0xC0A80000, 16},
        {0xC6120000, 15}, {0xC6336400, 24}, {0xCB007100, 24}, {0xE0000000, 3},
    };
    return std::any_of(std::begin(refused), std::end(refused), [a](const Range& r) {
        // Shifting a 32-bit value by 32 is undefined, so a width of zero gets its mask separately.
        const std::uint32_t mask = r.bits == 0 ? 0 : ~0u << (32 - r.bits);
        return (a & mask) == r.base;
    });
}

bool ipv6_allowed(const std::array<std::uint16_t, 8>& p) {
    if ((p[0] & 0xE000) != 0x2000) return false;         // outside 2000::/3
    if (p[0] == 0x2001 && p[1] < 0x0200) return false;   // 2001::/23
    if (p[0] == 0x2001 && p[1] == 0x0db8) return false;  // 2001:db8::/32
    if (p[0] == 0x2002) return false;                    // 2002::/16
    if (p[0] == 0x3fff && (p[1] & 0xF000) == 0) return false;  // 3fff::/20
    return true;
}

// The loopback flag swaps the rule instead of widening it: a loopback URL may reach loopback
// addresses only, and any other URL may not reach them. Text that is neither IPv4 nor IPv6 is
// refused.
bool address_allowed(const ResolvedAddress& address, bool loopback) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.ip.c_str(), &v4) == 1) {
        const std::uint32_t a = ntohl(v4.s_addr);
        return loopback ? (a >> 24) == 127 : !ipv4_refused(a);
    }
    auto v6 = ipv6_pieces(address.ip);
    if (!v6) return false;
    if (loopback) return *v6 == std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1};
    return ipv6_allowed(*v6);
}

}  // namespace

std::optional<std::string> normal_host(std::string_view host) {
    if (host.empty()) return std::nullopt;
    if (host.front() == '[') {
        // A lone "[" also fails here, so the size() - 2 below cannot wrap around.
        if (host.back() != ']') return std::nullopt;
        auto pieces = ipv6_pieces(std::string(host.substr(1, host.size() - 2)));
        if (!pieces) return std::nullopt;
        std::string bracketed = "[";
        return bracketed.append(compressed_ipv6(*pieces)).append("]");
    }
    std::string ascii;
    const bool only_ascii = std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (only_ascii) {
        ascii.assign(host);
        std::transform(ascii.begin(), ascii.end(), ascii.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    } else {
        const std::string input(host);
        char* output = nullptr;
        // The library allocates the output, which is copied and then released with idn2_free.
        // Nontransitional processing keeps letters such as "ß" as their own Punycode and does not
        // turn them into "ss".
        if (idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK || !output)
            return std::nullopt;
        ascii = output;
        idn2_free(output);
    }
    if (ends_in_a_number(ascii)) {
        auto address = parse_ipv4(ascii);
        if (!address) return std::nullopt;
        return dotted(*address);
    }
    return ascii;
}

Result<AppUrl> validate_app_url(std::string_view text) {
    auto parsed = connection::Url::parse(text);
    if (!parsed) return Error(kInvalid);
    if (text.size() > kMaxAppUrlBytes) return Error(kInvalid);
    auto user = parsed->user();
    // An empty user name is tolerated, a password is not. The raw text is searched for "#", so
    // even an empty fragment is refused.
    if ((user && !user->empty()) || parsed->password() || text.find('#') != std::string_view::npos) return Error(kInvalid);
    auto host = normal_host(parsed->host());
    if (!host) return Error(kInvalid);
    auto url = parsed->with_host(*host);
    if (!url) return Error(kInvalid);
    // A written default port is no part of the address: both spellings are one server.
    const std::string scheme = parsed->scheme();
    if (auto port = url->port(); port && default_port(scheme) != 0 && *port == std::to_string(default_port(scheme)))
        url = url->without_port();
    AppUrl address{std::move(url).value(), scheme, *host};
    // Must come before the public test, which turns down every loopback spelling. Plain http is
    // accepted only on this branch.
    if (is_loopback_literal(address.host) && (address.scheme == "http" || address.scheme == "https")) return address;
    if (address.scheme != "https" || !public_domain(address.host)) return Error(kNotReachable);
    return address;
}

bool is_loopback_url(const AppUrl& address) { return is_loopback_literal(address.host); }

Status check_resolved_addresses(const AppUrl& address, const std::vector<ResolvedAddress>& addresses) {
    const bool loopback = is_loopback_url(address);
    // One bad answer refuses the whole list, because all the answers end up in the pin. all_of
    // holds for an empty list, hence the separate test.
    if (addresses.empty() ||
        !std::all_of(addresses.begin(), addresses.end(), [&](const auto& a) { return address_allowed(a, loopback); }))
        return Error(kPrivateAnswer);
    return {};
}

HostResolver system_resolver(runtime::BlockingPool& pool, std::chrono::milliseconds limit) {
    // The resolver keeps a reference to the pool, which must outlive it. Host and port are copied
    // into the job, since the job can outlast this call.
    return [&pool, limit](const std::string& host, std::uint16_t port) -> Result<std::vector<ResolvedAddress>> {
        // A lookup still running after the limit is left to finish on its own.
        auto lookup = runtime::start_blocking(pool, [host, port]() -> Result<std::vector<ResolvedAddress>> {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            // Without a socket type getaddrinfo may list the same address once per type.
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
                return Error("App DNS lookup failed");
            std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);
            std::vector<ResolvedAddress> answers;
            for (addrinfo* a = found; a; a = a->ai_next) {
                char text[INET6_ADDRSTRLEN] = {};
                if (a->ai_family == AF_INET)
                    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
                else if (a->ai_family == AF_INET6)
                    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, text, sizeof text);
                else
                    continue;
                answers.push_back({text, port});
            }
            return answers;
        });
        auto answers = lookup.wait_for(limit);
        // No value here means the limit passed; a lookup that failed in time arrives as an error
        // inside the value.
        if (!answers) return Error("App DNS lookup timed out");
        return std::move(*answers);
    };
}

Result<std::vector<ResolvedAddress>> resolve_app_host(const AppUrl& address, const HostResolver& resolver) {
    if (address.host.empty()) return Error("Missing app hostname");
    std::uint16_t port = default_port(address.scheme);
    if (auto written = address.url.port()) {
        try {
            port = static_cast<std::uint16_t>(std::stoul(*written));
        } catch (...) {
            // Text that is no number becomes port 0, which is refused just below.
            port = 0;
        }
    }
    if (port == 0) return Error("Missing app port");
    std::vector<ResolvedAddress> answers;
    // Loopback hosts get fixed answers without asking the resolver, so a lookup cannot send
    // "localhost" elsewhere. They still go through the check below.
    if (address.host == "127.0.0.1") {
        answers = {{"127.0.0.1", port}};
    } else if (address.host == "[::1]") {
        answers = {{"::1", port}};
    } else if (address.host == "localhost") {
        answers = {{"127.0.0.1", port}, {"::1", port}};
    } else {
        answers = KOVA_TRY(resolver(address.host, port));
    }
    KOVA_TRY(check_resolved_addresses(address, answers));
    return answers;
}

std::string without_address(std::string text, const AppUrl& address) {
    // The full URL goes first: erasing the host first would break the match and leave the path and
    // query in the text.
    for (const std::string& part : {address.url.text(), address.host}) {
        // An empty part matches everywhere and erases nothing, so the loop below would not end.
        if (part.empty()) continue;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    }
    return text;
}

Result<connection::HttpClient> pinned_app_client(const AppUrl& address, const HostResolver& resolver) {
    // Success guarantees a non-empty host and at least one answer, which both front() calls below
    // depend on.
    auto answers = KOVA_TRY(resolve_app_host(address, resolver));
    connection::HttpClientOptions options;
    options.limit = kAppRequestLimit;
    // A proxy would make the connection itself, leaving the checked addresses without effect.
    options.no_proxy = true;
    options.any_web_scheme = true;
    // A literal address is connected to as written; a name only at its checked answers.
    if (address.host.front() != '[' && !parse_ipv4(address.host)) {
        connection::HttpClientOptions::Pin pin{address.host, answers.front().port, {}};
        // Answers carry no brackets, but the pin is given IPv6 addresses with them: "::1" goes in
        // as "[::1]".
        for (const auto& answer : answers)
            pin.addresses.push_back(answer.ip.find(':') == std::string::npos ? answer.ip : "[" + answer.ip + "]");
        options.pin = std::move(pin);
    }
    return connection::HttpClient::build(std::move(options));
}

}  // namespace kova_desktop::utility::mcp
