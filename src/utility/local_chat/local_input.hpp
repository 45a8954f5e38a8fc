/*
 * Declares a chat request and maps its members to the JSON names of the front end.
 */
#pragma once
// The request of one local chat turn, as the front end sends it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/typed.hpp"
#include "utility/chat/chat_input.hpp"

namespace kova_desktop::utility::local_chat {

// Members in the order of the array form.
struct LocalInput {
    std::string request_id;
    std::optional<std::string> conversation_id;
    std::string prompt;
    std::optional<chat::SelectedSkill> skill;
    std::optional<std::vector<chat::DesktopTarget>> desktop_tools;
    std::optional<std::vector<std::string>> image_ids;
    std::optional<std::string> app_context;
    // Zero is the value of a request that names no port; a model pass refuses it before sending
    // anything.
    std::uint16_t port = 0;
    std::string model;
};
constexpr auto describe(json::Tag<LocalInput>) {
    using L = LocalInput;
    // The fields are listed in the same order as the members above. A new member needs its field
    // at the matching place here, or the array form no longer lines up with the struct.
    return json::record<L>("LocalInput", json::field("requestId", &L::request_id),
                           json::field("conversationId", &L::conversation_id), json::field("prompt", &L::prompt),
                           json::field("skill", &L::skill), json::field("desktopTools", &L::desktop_tools),
                           json::field("imageIds", &L::image_ids), json::field("appContext", &L::app_context),
                           json::field("port", &L::port), json::field("model", &L::model));
}

}  // namespace kova_desktop::utility::local_chat
