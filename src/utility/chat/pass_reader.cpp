/*
 * Takes one model pass from raw body chunks to reply state: feed cuts out blocks and passes their
 * data to handle_data, which checks the event, updates the reply and calls the effects. A done,
 * error or tool_call event closes the pass, and an event after that is a failure. Once the body
 * has ended, finish tells whether the pass was complete. The reply is held by reference, so its
 * text and conversation carry over from one pass to the next.
 */
#include "utility/chat/pass_reader.hpp"

#include "json/service_json.hpp"
#include "utility/chat_queue/follow_up_text.hpp"

namespace kova_desktop::utility::chat {

Status PassReader::feed(std::string_view chunk, response_metrics::Clock::time_point arrival) {
    framer_.feed(chunk);
    for (;;) {
        auto block = KOVA_TRY(framer_.next_block());
        if (!block) return {};
        auto data = KOVA_TRY(event_data(*block));
        if (!data) continue;  // comments, fields without data
        KOVA_TRY(handle_data(*data, arrival));
    }
}

Status PassReader::handle_data(std::string_view data, response_metrics::Clock::time_point arrival) {
    if (closed_) return Error("Unexpected event after this model pass");
    auto parsed = json::parse_service(data);
    if (!parsed) return Error("Invalid chat event");
    Json event = std::move(parsed->value);
    // A usage record that repeats one of its members is unreadable as a whole;
    // the event itself goes on.
    const bool usage_readable = !parsed->has_repeats_in("/details");

    if (!event.is_object()) return Error("Unknown chat event");
    auto type_it = event.find("type");
    if (type_it == event.end() || !type_it->is_string()) return Error("Unknown chat event");
    const std::string type = type_it->get<std::string>();
    if (type != "start" && type != "delta" && type != "draft" && type != "done" && type != "error" && type != "tool_call")
        return Error("Unknown chat event");
    if (type == "tool_call") {
        auto call = event.find("call");
        if (call == event.end()) return Error("Missing desktop call");
        // The call is only kept here; finish hands it out once the body has ended.
        pending_call_ = *call;
    }
    if (type == "done" || type == "error" || type == "tool_call") closed_ = true;

    if (auto conv = event.find("conversationId"); conv != event.end() && conv->is_string()) {
        const std::string& id = conv->get_ref<const std::string&>();
        // The known id may come from the request or an earlier pass, so a reply in conversation
        // "a" fails as soon as an event names "b".
        if (reply_.conversation_id && *reply_.conversation_id != id) return Error("Chat changed during the request");
        if (type == "start") KOVA_TRY(effects_.record_conversation(id));
        reply_.conversation_id = id;
    }

    if (type == "delta") {
        auto text = event.find("text");
        if (text == event.end() || !text->is_string()) return Error("Invalid assistant delta");
        const std::string& delta = text->get_ref<const std::string&>();
        // The limit covers the whole reply in bytes and is checked before appending: with 262100
        // bytes held, a delta of 44 fits and one of 45 fails.
        if (reply_.assistant_text.size() + delta.size() > kMaxAssistantTextBytes) return Error("Chat answer exceeds limit");
        // Text without a visible character is still appended but does not count as a token for the
        // timer.
        if (chat_queue::has_visible_character(delta)) reply_.timer.note_token(arrival);
        reply_.assistant_text += delta;
    }
    if (type == "done" || type == "error") KOVA_TRY(effects_.mark_ended());
    if (type == "tool_call" || type == "done") {
        auto details = event.find("details");
        // Unreadable usage is recorded as null, the same as missing usage.
        bool absent = details == event.end() || !usage_readable;
        reply_.timer.record_usage(absent ? Json(nullptr) : *details);
    }
    if (type == "done") {
        reply_.done = true;
        std::optional<std::uint64_t> output_tokens;
        if (auto out = event.find("outputTokens"); out != event.end())
            output_tokens = response_metrics::non_negative_integer(*out);
        auto metrics = reply_.timer.compute(output_tokens);
        // This may add the metrics to the event, so it has to come before the emit below.
        if (metrics && reply_.conversation_id) effects_.save_metrics(*metrics, *reply_.conversation_id, event);
    }
    if (type != "tool_call") effects_.emit(event, reply_.conversation_id, reply_.assistant_text);
    return {};
}

Result<std::optional<Json>> PassReader::finish() const {
    // A closed pass still fails when an unfinished, non-blank block is left over.
    if (!closed_ || !framer_.rest_is_blank())
        return Error("Chat ended before completion. Open its history to inspect the saved turn.");
    // Empty after both done and error; the reply's done flag tells the two apart.
    return pending_call_;
}

}  // namespace kova_desktop::utility::chat
