/*
 * Carries one MCP request to a granted address and returns its status, filtered headers and body.
 * mcp_fetch checks the grant and the method, builds a client for the checked target, then streams
 * the reply through two callbacks that share local flags and the response. The head callback picks
 * out event streams and stops on redirects; the data callback enforces the size limit and hands
 * the growing body to RpcAnswerCut. Once the stream has ended, the flags tell a deliberate stop
 * from a broken connection.
 */
#include "utility/mcp/mcp_fetch.hpp"

#include <algorithm>
#include <array>

#include "json/service_json.hpp"
#include "utility/chat/sse_framer.hpp"
#include "utility/mcp/rpc_answer_cut.hpp"

namespace kova_desktop::utility::mcp {
namespace {

using Json = nlohmann::json;

// Entries must be lower case, because names are lowered before the lookup.
constexpr std::array<std::string_view, 11> kRequestHeaders = {
    "accept",         "authorization",       "content-type",        "last-event-id",
    "mcp-method",     "mcp-name",            "mcp-param-client-id", "mcp-param-target",
    "mcp-protocol-version", "mcp-request-id", "mcp-session-id"};
// mcp_fetch recognises an event stream from the filtered headers, so content-type has to stay in
// this list.
constexpr std::array<std::string_view, 5> kResponseHeaders = {"content-type", "mcp-session-id", "mcp-protocol-version",
                                                               "www-authenticate", "retry-after"};

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<connection::HttpHeader> carried_request_headers(const std::map<std::string, std::string>& headers) {
    std::vector<connection::HttpHeader> carried;
    for (const auto& [name, value] : headers)
        if (listed(kRequestHeaders, lower_ascii(name)) && value.size() <= kMaxMcpHeaderValueBytes)
            carried.push_back({name, value});
    return carried;
}

std::map<std::string, std::string> exposed_response_headers(const std::vector<connection::HttpHeader>& headers) {
    std::map<std::string, std::string> out;
    for (const auto& header : headers) {
        const std::string name = lower_ascii(header.name);
        if (!listed(kResponseHeaders, name)) continue;
        // One byte outside tab and printable ASCII drops the whole header; an empty value passes.
        const bool visible = std::all_of(header.value.begin(), header.value.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte == '\t' || (byte >= 32 && byte <= 126);
        });
        if (visible) out[name] = header.value;
    }
    return out;
}

Result<McpFetchResponse> mcp_fetch(const FetchInput& input, const HostResolver& resolver) {
    const AppUrl target = KOVA_TRY(check_grant(input.grant, input.url));
    if (input.method != "GET" && input.method != "POST" && input.method != "DELETE")
        return Error("Unsupported MCP request");
    auto client = KOVA_TRY(pinned_app_client(target, resolver));

    connection::HttpRequest request{input.method, target.url.text(), carried_request_headers(input.headers), std::nullopt};
    std::optional<Json> request_id;
    if (input.body) {
        if (input.body->size() > kMaxMcpRequestBytes) return Error("MCP request exceeds 512 KiB");
        // Only a JSON object with an id member gives an id to wait for. Without one, as with a
        // notification or a batch array, the reply is read to its end.
        if (auto parsed = json::parse_service(*input.body); parsed && parsed->value.is_object())
            if (auto id = parsed->value.find("id"); id != parsed->value.end()) request_id = *id;
        request.body = *input.body;
        // The body goes with the app's own content type or none: the HTTP
        // library would otherwise label it as a form. An empty header value
        // tells it to leave its own out.
        const bool typed = std::any_of(request.headers.begin(), request.headers.end(),
                                       [](const connection::HttpHeader& header) { return lower_ascii(header.name) == "content-type"; });
        if (!typed) request.headers.push_back({"Content-Type", ""});
    }

    McpFetchResponse response;
    bool event_stream = false;
    bool too_large = false;
    bool answered = false;
    std::optional<RpcAnswerCut> answer_cut;
    connection::StreamHandler handler;
    handler.on_head = [&](long status, const std::vector<connection::HttpHeader>& headers) {
        response.status = status;
        response.headers = exposed_response_headers(headers);
        auto type = response.headers.find("content-type");
        // Comparing only the first 17 characters lets parameters follow, as in text/event-stream;
        // charset=utf-8.
        event_stream = type != response.headers.end() && type->second.size() >= 17 &&
                       type->second.compare(0, 17, "text/event-stream") == 0;
        if (event_stream && request_id) answer_cut.emplace(*request_id);
        return !(status >= 300 && status <= 399);
    };
    handler.on_data = [&](std::string_view chunk) {
        // The body never grows past the limit, so the subtraction cannot wrap. With 6291000 bytes
        // held, 456 more still fit and a chunk of 457 stops the stream.
        if (chunk.size() > kMaxMcpResponseBytes - response.body.size()) {
            too_large = true;
            return false;
        }
        response.body.append(chunk);
        if (!answer_cut) return true;
        if (auto cut = answer_cut->scan(response.body)) {
            // The answer is here: the rest of the stream is never read.
            response.body.resize(*cut);
            answered = true;
            return false;
        }
        return true;
    };
    auto ended = client.stream(request, handler);
    if (ended.end == connection::StreamEnd::no_answer) return Error(without_address(ended.failure, target));
    // on_head stopped this stream itself, so the redirect has to be recognised before the end
    // state is judged below.
    if (response.status >= 300 && response.status <= 399)
        return Error("App redirects are blocked. Use the final server endpoint.");
    if (too_large) return Error("MCP response exceeds 6 MiB");
    // A stream cut at its answer counts as success although it was not read to the end; one that
    // broke off earlier fails, even with part of a body received.
    if (!answered && ended.end != connection::StreamEnd::complete) return Error(without_address(ended.failure, target));
    // Checked on the whole body, since a chunk boundary can fall inside a multi-byte character.
    if (!chat::valid_utf8(response.body)) return Error("Invalid MCP response encoding");
    return response;
}

}  // namespace kova_desktop::utility::mcp
