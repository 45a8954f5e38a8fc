#include "utility/mcp/mcp_fetch.hpp"

#include <algorithm>
#include <array>

#include "json/service_json.hpp"
#include "utility/chat/sse_framer.hpp"

namespace kova_desktop::utility::mcp {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 11> kRequestHeaders = {
    "accept",         "authorization",       "content-type",        "last-event-id",
    "mcp-method",     "mcp-name",            "mcp-param-client-id", "mcp-param-target",
    "mcp-protocol-version", "mcp-request-id", "mcp-session-id"};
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

// JSON values equal in type as well as value: an id written 1 is not 1.0.
bool same_json(const Json& a, const Json& b) {
    if (a.is_number_integer() && b.is_number_integer()) {
        if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
        const Json& s = a.is_number_unsigned() ? b : a;
        const Json& u = a.is_number_unsigned() ? a : b;
        return s.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !same_json(it.value(), *other)) return false;
        }
        return true;
    }
    return a == b;
}


bool unicode_space_start(std::string_view text, std::size_t& length) {
    static constexpr std::string_view spaces[] = {" ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
                                                  "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
                                                  "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
                                                  "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
                                                  "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (auto space : spaces)
        if (text.substr(0, space.size()) == space) {
            length = space.size();
            return true;
        }
    return false;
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
        const bool visible = std::all_of(header.value.begin(), header.value.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte == '\t' || (byte >= 32 && byte <= 126);
        });
        if (visible) out[name] = header.value;
    }
    return out;
}

bool is_final_rpc_event(std::string_view event, const Json& id) {
    if (!chat::valid_utf8(event)) return false;
    std::string joined;
    bool first = true;
    while (!event.empty()) {
        std::size_t end = event.find('\n');
        std::string_view line = event.substr(0, end);
        event.remove_prefix(end == std::string_view::npos ? event.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 5) != "data:") continue;
        line.remove_prefix(5);
        for (std::size_t n = 0; unicode_space_start(line, n);) line.remove_prefix(n);
        if (!first) joined += '\n';
        joined.append(line);
        first = false;
    }
    if (first) return false;
    auto parsed = json::parse_service(joined);
    if (!parsed || !parsed->value.is_object()) return false;
    const Json& message = parsed->value;
    auto member = message.find("id");
    if (member == message.end() || !same_json(*member, id)) return false;
    return message.contains("result") || message.contains("error");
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
    std::size_t scanned = 0, event_start = 0;
    connection::StreamHandler handler;
    handler.on_head = [&](long status, const std::vector<connection::HttpHeader>& headers) {
        response.status = status;
        response.headers = exposed_response_headers(headers);
        auto type = response.headers.find("content-type");
        event_stream = type != response.headers.end() && type->second.size() >= 17 &&
                       type->second.compare(0, 17, "text/event-stream") == 0;
        return !(status >= 300 && status <= 399);
    };
    handler.on_data = [&](std::string_view chunk) {
        if (chunk.size() > kMaxMcpResponseBytes - response.body.size()) {
            too_large = true;
            return false;
        }
        response.body.append(chunk);
        if (!event_stream || !request_id) return true;
        const std::string& buffer = response.body;
        for (; scanned < buffer.size(); ++scanned) {
            if (buffer[scanned] != '\n' || scanned == 0) continue;
            const bool blank_line = buffer[scanned - 1] == '\n' ||
                                    (scanned >= 3 && buffer.compare(scanned - 3, 4, "\r\n\r\n") == 0);
            if (!blank_line) continue;
            const std::string_view event(buffer.data() + event_start, scanned + 1 - event_start);
            if (is_final_rpc_event(event, *request_id)) {
                // The answer is here: the rest of the stream is never read.
                response.body.resize(scanned + 1);
                answered = true;
                return false;
            }
            event_start = scanned + 1;
        }
        return true;
    };
    auto ended = client.stream(request, handler);
    if (ended.end == connection::StreamEnd::no_answer) return Error(without_address(ended.failure, target));
    if (response.status >= 300 && response.status <= 399)
        return Error("App redirects are blocked. Use the final server endpoint.");
    if (too_large) return Error("MCP response exceeds 6 MiB");
    if (!answered && ended.end != connection::StreamEnd::complete) return Error(without_address(ended.failure, target));
    if (!chat::valid_utf8(response.body)) return Error("Invalid MCP response encoding");
    return response;
}

}  // namespace kova_desktop::utility::mcp
