/*
 * Turns the JSON of one chat request into a ChatInput, accepting either an object with named
 * members or an array in which position selects the member. One lookup helper hides the
 * difference, so the reader names each member by both key and index.
 */
#include "utility/chat/chat_input.hpp"

namespace kova_desktop::utility::chat {
namespace {

using Json = nlohmann::json;

const Json* member(const Json& value, const char* key, std::size_t index) {
    // An index past the end counts as a missing member: a five-element array ends at the prompt
    // and leaves the skill and everything after it absent.
    if (value.is_array()) return index < value.size() ? &value[index] : nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// A value of another type, such as a number or null, gives nothing, just like a missing member.
std::optional<std::string> optional_text(const Json* v) {
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

}  // namespace

Result<ChatInput> read_chat_input(const Json& value) {
    ChatInput input;
    input.request_id = member(value, "requestId", 0)->get<std::string>();
    input.conversation_id = optional_text(member(value, "conversationId", 1));
    input.account_id = member(value, "accountId", 2)->get<std::string>();
    input.model = optional_text(member(value, "model", 3));
    input.prompt = member(value, "prompt", 4)->get<std::string>();
    if (const Json* skill = member(value, "skill", 5); skill && !skill->is_null()) input.skill = *skill;
    input.app_context = optional_text(member(value, "appContext", 6));
    if (const Json* ids = member(value, "imageIds", 7)) {
        // A null is refused, while a missing member leaves the list unset.
        if (ids->is_null()) return Error("invalid type: null, expected a sequence");
        for (const auto& id : *ids) input.image_ids.push_back(id.get<std::string>());
    }
    if (const Json* tools = member(value, "desktopTools", 8)) {
        if (tools->is_null()) return Error("invalid type: null, expected a sequence");
        input.desktop_tools = *tools;
    }
    return input;
}

}  // namespace kova_desktop::utility::chat
