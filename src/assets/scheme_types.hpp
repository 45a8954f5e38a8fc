#pragma once
// A request to one of the application's URI schemes and the answer to it,
// independent of the web engine: the shell turns its scheme requests into
// these and these into its responses.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kova_desktop::assets {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first header with this name, compared without case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

struct SchemeRequest {
    std::string method = "GET";
    std::string uri;  // the whole address ("kova://localhost/assets/a.js?x") or only its path
    Headers headers;
};

struct SchemeResponse {
    int status = 200;
    Headers headers;
    std::string body;

    std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

// The address's path: after the authority, before any query or fragment.
std::string_view uri_path(std::string_view uri);

// Percent-decoding; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Percent-decoding that keeps the bytes as they are.
std::string percent_decode(std::string_view text);

}  // namespace kova_desktop::assets
