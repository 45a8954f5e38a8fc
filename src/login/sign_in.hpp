#pragma once
// The pieces of the browser sign-in: proof key, the checks of the service's
// answers and of the session cookie, and the sign-in HTTP client.

#include <optional>
#include <string>
#include <string_view>

#include "connection/http_client.hpp"
#include "connection/url.hpp"
#include "core/result.hpp"

namespace kova_desktop::login {

inline constexpr std::string_view kSessionCookieName = "__Host-kova_session";
inline constexpr std::size_t kCookiePairLimit = 4096;

// 32 secure random bytes as 64 lowercase hex digits.
Result<std::string> make_verifier();
// SHA-256 of the verifier's 64 characters, as 64 lowercase hex digits.
std::string challenge_for(std::string_view verifier);

// An absolute URL on the service origin whose path is exactly `expected_path`.
Result<connection::Url> parse_sign_in_response(std::string_view text, std::string_view expected_path);

// Whether any query parameter named "port" (decoded as a form) of the
// sign-in page's address is `port` in decimal: the page then knows where to
// return the browser.
bool sign_in_url_names_port(const connection::Url& sign_in_url, int port);

// Exactly six ASCII digits.
bool is_sign_in_code(std::string_view code);

// The cookie pair of the first Set-Cookie value: "Missing native session"
// or "Invalid native session" when it is not the session cookie.
Result<std::string> session_cookie_from(const std::optional<std::string>& first_set_cookie);

// The sign-in client: new for every request, no redirects, 20 s for the
// whole exchange. Fails with the client's own description.
Result<connection::HttpClient> sign_in_client();
// A JSON POST to a path on the service origin, without Cookie or Origin.
connection::HttpRequest sign_in_request(std::string_view path, std::string json_body);

}  // namespace kova_desktop::login
