/*
 * Puts tool calls back together from the pieces a streamed reply delivers. Each piece names its
 * call by index, and its id, name and argument text are appended to that call under separate size
 * limits. Completeness is not judged here; check_local_tool_call parses the joined arguments
 * later.
 */
#include "utility/local_chat/tools/tool_call_deltas.hpp"

#include "utility/response_metrics/usage.hpp"

namespace kova_desktop::utility::local_chat {
namespace {

using Json = nlohmann::json;

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

Status append_tool_fragment(const Json* fragment, std::string& target, std::size_t limit) {
    if (!fragment || fragment->is_null()) return {};
    if (!fragment->is_string()) return Error("Invalid desktop tool fragment");
    const auto& text = fragment->get_ref<const std::string&>();
    // The first test keeps the unsigned subtraction from wrapping. With a limit of 10 and 8 bytes
    // held, 2 more fit and 3 are refused, leaving the target unchanged.
    if (target.size() > limit || text.size() > limit - target.size())
        return Error("Desktop tool call exceeds its size limit");
    target.append(text);
    return {};
}

Status collect_tool_call_deltas(PendingToolCalls& calls, const Json& tool_calls, std::size_t call_budget) {
    if (!tool_calls.is_array()) return Error("Invalid desktop tool call array");
    for (const Json& element : tool_calls) {
        const Json* index_value = member(element, "index");
        auto index = index_value ? response_metrics::non_negative_integer(*index_value) : std::nullopt;
        // A budget of 12 admits indexes 0 to 11.
        if (!index || *index >= call_budget) return Error("Desktop tool call index exceeds the turn limit");
        if (const Json* type = member(element, "type"); type && !type->is_null() && *type != "function")
            return Error("Unknown desktop tool call type");
        // Creates an empty call the first time an index appears; later pieces find the same one.
        PendingToolCall& call = calls[*index];
        KOVA_TRY(append_tool_fragment(member(element, "id"), call.id, kMaxToolCallIdBytes));
        const Json* function = member(element, "function");
        if (function) {
            KOVA_TRY(append_tool_fragment(member(*function, "name"), call.name, kMaxToolNameBytes));
            KOVA_TRY(append_tool_fragment(member(*function, "arguments"), call.arguments, kMaxToolArgumentsBytes));
        }
    }
    return {};
}

}  // namespace kova_desktop::utility::local_chat
