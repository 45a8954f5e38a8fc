/*
 * Finds where an event-stream body may be cut once the answer to one request has arrived. scan
 * splits the body at blank lines and passes each complete event to is_final_rpc_event, which joins
 * its data lines, parses them and compares the id through same_json. The scan position and event
 * start survive between calls, so the body may only grow at its end.
 */
#include "utility/mcp/rpc_answer_cut.hpp"

#include "json/service_json.hpp"
#include "utility/chat/sse_framer.hpp"

namespace kova_desktop::utility::mcp {
namespace {

using Json = nlohmann::json;

// JSON values equal in type as well as value: an id written 1 is not 1.0.
bool same_json(const Json& a, const Json& b) {
    // The library keeps an integer as signed or unsigned depending on how it was made, so 7 can
    // come in both forms and must still match.
    if (a.is_number_integer() && b.is_number_integer()) {
        if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
        const Json& s = a.is_number_unsigned() ? b : a;
        const Json& u = a.is_number_unsigned() ? a : b;
        // The sign is tested first: cast to unsigned, -1 would become 18446744073709551615 and
        // could match that id.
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
        // Data lines join with a line break, so JSON spread over several of them parses as one
        // text.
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
    // A server's own request may reuse the same id but has a method instead, so the id alone does
    // not settle it.
    return message.contains("result") || message.contains("error");
}

std::optional<std::size_t> RpcAnswerCut::scan(std::string_view body) {
    for (; scanned_ < body.size(); ++scanned_) {
        if (body[scanned_] != '\n' || scanned_ == 0) continue;
        // Looking back into the body finds a blank line even when its two breaks came in separate
        // chunks. In "data: x" followed by two line feeds, the second is at index 8, so an
        // answering event would keep 9 bytes.
        const bool blank_line =
            body[scanned_ - 1] == '\n' || (scanned_ >= 3 && body.compare(scanned_ - 3, 4, "\r\n\r\n") == 0);
        if (!blank_line) continue;
        if (is_final_rpc_event(body.substr(event_start_, scanned_ + 1 - event_start_), id_)) return scanned_ + 1;
        event_start_ = scanned_ + 1;
    }
    return std::nullopt;
}

}  // namespace kova_desktop::utility::mcp
