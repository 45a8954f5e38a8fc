#pragma once
// Which addresses chat apps and remote chat images may reach: a server on
// this machine named by an exact loopback host, or a public HTTPS name whose
// every address is public. The checked addresses are pinned for the request,
// so a second, different DNS answer cannot move the connection.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/http_client.hpp"
#include "connection/url.hpp"
#include "core/result.hpp"
#include "runtime/blocking_pool.hpp"

namespace kova_desktop::utility::mcp {

// An address as checked: the URL with its host in normal form (lower-case
// ASCII or Punycode, dotted-decimal IPv4, compressed IPv6 in brackets).
struct AppUrl {
    connection::Url url;
    std::string scheme;
    std::string host;
};

// One answer of a host lookup: an IPv4 or IPv6 address in text form, no brackets.
struct ResolvedAddress {
    std::string ip;
    std::uint16_t port = 0;
    bool operator==(const ResolvedAddress&) const = default;
};

// Looks a host and port up; the system resolver in the program, a stub in tests.
using HostResolver = std::function<Result<std::vector<ResolvedAddress>>(const std::string& host, std::uint16_t port)>;

inline constexpr std::size_t kMaxAppUrlBytes = 3072;
inline constexpr std::chrono::seconds kAppLookupLimit{8};
inline constexpr std::chrono::seconds kAppRequestLimit{65};

Result<AppUrl> validate_app_url(std::string_view text);
bool is_loopback_url(const AppUrl& address);

// The host's normal form by the web's URL rules, or nothing when the host is
// not valid ("127.1" is "127.0.0.1", "Example.COM" is "example.com").
std::optional<std::string> normal_host(std::string_view host);

// Whether every address may be reached for this URL (and the list is not empty).
Status check_resolved_addresses(const AppUrl& address, const std::vector<ResolvedAddress>& addresses);

// The system resolver on the blocking pool, given up after the limit.
HostResolver system_resolver(runtime::BlockingPool& pool, std::chrono::milliseconds limit = kAppLookupLimit);

Result<std::vector<ResolvedAddress>> resolve_app_host(const AppUrl& address, const HostResolver& resolver);

// The HTTP client's own words with the address taken out: a link from a
// reply or an app must not come back in an error the page may show or keep.
std::string without_address(std::string text, const AppUrl& address);

// A client for one request to `address`: no proxy, no redirects, 65 s, and
// connections only to the checked addresses.
Result<connection::HttpClient> pinned_app_client(const AppUrl& address, const HostResolver& resolver);

}  // namespace kova_desktop::utility::mcp
