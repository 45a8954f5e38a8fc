#pragma once
// What a local model is told about the desktop tools: the three function
// definitions it may call and the system message that grants access to the
// windows chosen for the message.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "utility/chat/chat_input.hpp"

namespace kova_desktop::utility::local_chat {

// The definitions as stored: pretty-printed with two-space indentation.
extern const std::string_view kLocalToolDefinitions;

// {"content": grant text + compact JSON of the windows, "role": "system"}
nlohmann::json window_grant_message(const std::vector<chat::DesktopTarget>& windows);

// Removes every definition of desktop_act.
void drop_desktop_act_tool(nlohmann::json& tools);

}  // namespace kova_desktop::utility::local_chat
