#pragma once
// The desktop tools of a local reply: a pass that ends in tool calls has
// its calls checked, recorded in the transcript, run one at a time (a write
// waits for the user's approval inside the runner) and answered with tool
// messages, so that the next pass can go on from their results.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "utility/chat/chat_input.hpp"
#include "utility/local_chat/tools/tool_call_deltas.hpp"
#include "utility/response_metrics/response_timer.hpp"

namespace kova_desktop::utility::local_chat {

inline constexpr std::size_t kMaxToolCallsPerReply = 12;
inline constexpr std::size_t kMaxScreenshotBytes = 2097152;
inline constexpr std::size_t kMaxToolMessageBytes = 262144;
inline constexpr std::size_t kMaxToolTranscriptBytes = 5242880;

struct CheckedToolCall {
    std::string id;
    std::string name;
    nlohmann::json arguments;  // an object
};

// Runs one checked call: its result for the model ({"ok": …, …}), or the
// sentence that ends the reply.
using LocalToolRunner = std::function<Result<nlohmann::json>(const CheckedToolCall&)>;

// The calls of one pass in index order, each one new to the reply, offered,
// with object arguments naming a chosen window. Accepted ids join `used`.
Result<std::vector<CheckedToolCall>> check_local_tool_call(const PendingToolCalls& calls, const nlohmann::json& tools,
                                                           const std::vector<chat::DesktopTarget>& windows,
                                                           std::set<std::string>& used);

// {"function": {"arguments", "name"}, "id", "type": "function"}
nlohmann::json tool_call_entry(const CheckedToolCall& call);

struct ToolMessage {
    nlohmann::json message;                  // {"content", "role": "tool", "tool_call_id"}
    std::optional<nlohmann::json> image;     // the screenshot's image part for a vision model
};

Result<ToolMessage> tool_result_message(const CheckedToolCall& call, nlohmann::json result, bool vision);

// What one reply keeps across its passes.
class LocalToolLoop {
public:
    // `vision`: whether the model reads images; without, screenshots go back as a notice.
    LocalToolLoop(std::vector<chat::DesktopTarget> windows, LocalToolRunner runner, bool vision);

    // The definitions to offer in the next pass.
    const nlohmann::json& tools() const { return tools_; }
    // How many more calls the reply may make.
    std::size_t call_budget() const { return kMaxToolCallsPerReply - std::min(kMaxToolCallsPerReply, used_.size()); }

    // A pass ended with `calls` after streaming `text`: checks and runs them
    // and extends `messages` for the next pass.
    Status finish_tool_pass(const std::string& text, const PendingToolCalls& calls, std::vector<nlohmann::json>& messages,
                            response_metrics::ResponseTimer& timer);

private:
    std::vector<chat::DesktopTarget> windows_;
    LocalToolRunner runner_;
    bool vision_;
    nlohmann::json tools_;
    std::set<std::string> used_;
    bool writes_stopped_ = false;
};

}  // namespace kova_desktop::utility::local_chat
