#pragma once
// Tool calls as a local model streams them: each delta of a chunk carries
// fragments of the id, name and arguments of the call at its index, and the
// fragments are joined in arrival order.

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kova_desktop::utility::local_chat {

inline constexpr std::size_t kMaxToolCallIdBytes = 120;
inline constexpr std::size_t kMaxToolNameBytes = 64;
inline constexpr std::size_t kMaxToolArgumentsBytes = 16384;

struct PendingToolCall {
    std::string id;
    std::string name;
    std::string arguments;
};

// By stream index, ascending.
using PendingToolCalls = std::map<std::uint64_t, PendingToolCall>;

// Merges one chunk's `tool_calls` into `calls`; an index must stay below
// `call_budget`, the calls the reply may still make.
Status collect_tool_call_deltas(PendingToolCalls& calls, const nlohmann::json& tool_calls, std::size_t call_budget);

// Appends a string fragment within `limit` bytes; a missing or null one
// changes nothing.
Status append_tool_fragment(const nlohmann::json* fragment, std::string& target, std::size_t limit);

}  // namespace kova_desktop::utility::local_chat
