#pragma once
// Reads the event stream of one model pass: framing, the event rules, and the
// reply state they update. Side effects (registry marks, metrics, delivery)
// go through ReplyEffects so the rules can run without a network or a store.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/chat/sse_framer.hpp"
#include "utility/response_metrics/response_timer.hpp"

namespace kova_desktop::utility::chat {

using Json = nlohmann::json;

inline constexpr std::size_t kMaxAssistantTextBytes = 262144;

// What one reply carries across its passes.
struct ReplyState {
    std::optional<std::string> conversation_id;
    std::string assistant_text;
    bool done = false;
    response_metrics::ResponseTimer timer;
};

class ReplyEffects {
public:
    virtual ~ReplyEffects() = default;
    virtual Status record_conversation(const std::string& conversation_id) = 0;
    virtual Status mark_ended() = 0;
    // Attaches the metrics to `event` and stores them (conversation known).
    virtual void save_metrics(const response_metrics::ResponseMetrics& metrics, const std::string& conversation_id,
                              Json& event) = 0;
    virtual void emit(const Json& event, const std::optional<std::string>& conversation_id,
                      const std::string& assistant_text) = 0;
};

class PassReader {
public:
    PassReader(ReplyState& reply, ReplyEffects& effects) : reply_(reply), effects_(effects) {}

    // One chunk of the body, arrived at `arrival`. Events it completes are
    // handled in order; the first failure ends the reply.
    Status feed(std::string_view chunk, response_metrics::Clock::time_point arrival);

    // The body ended: the pending tool call (or nothing), or
    // "Chat ended before completion. Open its history to inspect the saved turn."
    Result<std::optional<Json>> finish() const;

    bool closed() const { return closed_; }

private:
    Status handle_data(std::string_view data, response_metrics::Clock::time_point arrival);

    ReplyState& reply_;
    ReplyEffects& effects_;
    SseFramer framer_;
    bool closed_ = false;
    std::optional<Json> pending_call_;
};

}  // namespace kova_desktop::utility::chat
