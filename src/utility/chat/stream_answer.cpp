/*
 * Judges the head of a streamed answer and turns a refused one into an Error. A caller looks up
 * Content-Type with find_header and hands the result, possibly empty, to is_event_stream; the body
 * of a refused answer goes to refusal.
 */
#include "utility/chat/stream_answer.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

#include "json/service_json.hpp"

namespace kova_desktop::utility::chat {

bool is_event_stream(const std::optional<std::string>& content_type) {
    if (!content_type) return false;
    // Tab and 0x20 to 0x7E pass; one other byte fails the whole value.
    for (unsigned char c : *content_type)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    // Only the first 17 characters are compared, so "text/event-stream; charset=utf-8" passes too.
    return content_type->compare(0, 17, "text/event-stream") == 0;
}

std::optional<std::string> find_header(const std::vector<connection::HttpHeader>& headers, std::string_view name) {
    for (const auto& h : headers) {
        if (h.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(h.name[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return h.value;
    }
    return std::nullopt;
}

Error refusal(const std::string& body) {
    auto parsed = json::parse_service(body);
    if (!parsed) return Error("Invalid chat error response");
    const nlohmann::json& answer = parsed->value;
    if (answer.is_object()) {
        // "message" wins over "error"; a value that is not a string is passed over.
        if (auto m = answer.find("message"); m != answer.end() && m->is_string()) return Error(m->get<std::string>());
        if (auto e = answer.find("error"); e != answer.end() && e->is_string()) return Error(e->get<std::string>());
    }
    return Error("Chat unavailable");
}

}  // namespace kova_desktop::utility::chat
