/*
 * Holds the plain data of a chat request together with the descriptions that tie struct members to
 * their JSON names. Each description is a constexpr function chosen by the type in its Tag
 * argument, so a struct and its description have to change together.
 */
#pragma once
// The request of one workspace chat turn, as the front end sends it.

#include <optional>
#include <string>
#include <vector>

#include "json/typed.hpp"

namespace kova_desktop::utility::chat {

struct SelectedSkill {
    std::string name;
    std::string instructions;
};
constexpr auto describe(json::Tag<SelectedSkill>) {
    return json::record<SelectedSkill>("SelectedSkill", json::field("name", &SelectedSkill::name),
                                       json::field("instructions", &SelectedSkill::instructions));
}

// A window the user chose for desktop tools.
struct DesktopTarget {
    // prepare_chat_desktop_turn compares all three values with a fresh listing, so a window whose
    // title has changed since it was chosen no longer matches.
    std::string id;
    std::string app;
    std::string title;
};
constexpr auto describe(json::Tag<DesktopTarget>) {
    return json::record<DesktopTarget>("DesktopTarget", json::field("id", &DesktopTarget::id),
                                       json::field("app", &DesktopTarget::app),
                                       json::field("title", &DesktopTarget::title));
}

// Members in the order of the array form.
struct ChatInput {
    // read_chat_input addresses the members by position, from 0 here to 8 for desktop_tools, so
    // inserting or moving one means changing the indices there.
    std::string request_id;
    std::optional<std::string> conversation_id;
    std::string account_id;
    std::optional<std::string> model;
    std::string prompt;
    std::optional<SelectedSkill> skill;
    std::optional<std::string> app_context;
    // An unset list and an empty one have the same effect in start_workspace_chat: no images.
    std::optional<std::vector<std::string>> image_ids;
    std::optional<std::vector<DesktopTarget>> desktop_tools;
};
constexpr auto describe(json::Tag<ChatInput>) {
    using C = ChatInput;
    return json::record<C>("ChatInput", json::field("requestId", &C::request_id),
                           json::field("conversationId", &C::conversation_id), json::field("accountId", &C::account_id),
                           json::field("model", &C::model), json::field("prompt", &C::prompt),
                           json::field("skill", &C::skill), json::field("appContext", &C::app_context),
                           json::field("imageIds", &C::image_ids), json::field("desktopTools", &C::desktop_tools));
}

}  // namespace kova_desktop::utility::chat
