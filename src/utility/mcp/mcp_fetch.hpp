#pragma once
// One HTTP request of a chat app's MCP client, carried for the page: the
// grant and the guard decide where it may go, only a few request headers
// travel, and an event-stream reply is read only up to the event holding the
// answer to the request.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "connection/http_client.hpp"
#include "core/result.hpp"
#include "utility/mcp/grant.hpp"
#include "utility/mcp/rpc_answer_cut.hpp"

namespace kova_desktop::utility::mcp {

inline constexpr std::size_t kMaxMcpHeaderValueBytes = 16383;
inline constexpr std::size_t kMaxMcpRequestBytes = 524288;
inline constexpr std::size_t kMaxMcpResponseBytes = 6291456;

struct FetchInput {
    Grant grant;
    std::string url;
    std::string method;
    std::map<std::string, std::string> headers;
    std::optional<std::string> body;
};
constexpr auto describe(json::Tag<FetchInput>) {
    return json::record<FetchInput>("FetchInput", json::field("grant", &FetchInput::grant),
                                    json::field("url", &FetchInput::url), json::field("method", &FetchInput::method),
                                    json::field("headers", &FetchInput::headers), json::field("body", &FetchInput::body));
}

struct McpFetchResponse {
    long status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

// The request headers that travel: allowed names (any case), values within
// the limit, written as given. A value that HTTP does not allow (a line
// break, NUL or other control character) is not dropped here: the client
// refuses the whole request before sending it.
std::vector<connection::HttpHeader> carried_request_headers(const std::map<std::string, std::string>& headers);

// The reply headers the page may see, names in lower case; the last value wins.
std::map<std::string, std::string> exposed_response_headers(const std::vector<connection::HttpHeader>& headers);

Result<McpFetchResponse> mcp_fetch(const FetchInput& input, const HostResolver& resolver);

}  // namespace kova_desktop::utility::mcp
