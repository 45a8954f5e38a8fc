#pragma once
// Reads the streamed body of one local model pass: line feed framed
// `data:` lines, the closing [DONE], the chunk rules of a chat completion,
// usage and timing. The answer text goes out through AnswerDeltas, so the
// rules run without a network, a store or windows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/local_chat/tools/tool_call_deltas.hpp"
#include "utility/response_metrics/response_timer.hpp"

namespace kova_desktop::utility::local_chat {

using Json = nlohmann::json;

inline constexpr std::size_t kMaxLocalLineBytes = 262144;
inline constexpr std::size_t kMaxLocalAnswerBytes = 262144;

// Where each piece of answer text goes: the turn's answer buffer, the store
// and the windows. Fails with the sentence that ends the reply.
class AnswerDeltas {
public:
    virtual ~AnswerDeltas() = default;
    virtual Status deliver(std::string_view text) = 0;
};

// How a pass ended: with tool calls for the tool loop, else with its
// outcome.
struct PassEnd {
    std::string outcome;  // "complete" or "truncated"; empty when the pass has calls
    std::string text;     // this pass's answer text
    PendingToolCalls calls;
    std::optional<std::uint64_t> output_tokens;
};

class LocalStreamReader {
public:
    // `call_budget`: how many tool calls the reply may still make, or none
    // when no windows are attached and a tool call is refused.
    LocalStreamReader(response_metrics::ResponseTimer& timer, AnswerDeltas& deltas,
                      std::optional<std::size_t> call_budget = std::nullopt)
        : timer_(timer), deltas_(deltas), call_budget_(call_budget) {}

    // One piece of the body, arrived at `arrival`. The first failure ends the pass.
    Status feed(std::string_view chunk, response_metrics::Clock::time_point arrival);
    // True once [DONE] arrived: nothing after it is read.
    bool done() const { return done_; }
    // The body ended (or [DONE] arrived): how the pass ended, or the sentence.
    Result<PassEnd> finish() const;

    const std::string& text() const { return text_; }

private:
    Status handle_line(std::string_view line, response_metrics::Clock::time_point arrival);
    Status handle_chunk(const Json& chunk, response_metrics::Clock::time_point arrival);

    response_metrics::ResponseTimer& timer_;
    AnswerDeltas& deltas_;
    std::optional<std::size_t> call_budget_;
    PendingToolCalls calls_;
    std::string line_;
    std::string text_;
    std::optional<std::string> finish_reason_;
    std::optional<std::uint64_t> output_tokens_;
    bool done_ = false;
};

// What a usage record reports as output tokens: completion tokens less
// reasoning tokens, absent when either count is unusable.
std::optional<std::uint64_t> local_output_tokens(const Json& usage);

// The pass's usage on the timer, read from a server's usage record (null
// clears it).
void record_local_usage(response_metrics::ResponseTimer& timer, const Json& usage,
                        std::optional<std::uint64_t> output_tokens);

}  // namespace kova_desktop::utility::local_chat
