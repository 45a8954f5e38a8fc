#pragma once
// The request of one workspace chat turn, as the front end sends it.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kova_desktop::utility::chat {

struct ChatInput {
    std::string request_id;
    std::optional<std::string> conversation_id;
    std::string account_id;
    std::optional<std::string> model;
    std::string prompt;
    std::optional<nlohmann::json> skill;  // {name, instructions}
    std::optional<std::string> app_context;
    std::vector<std::string> image_ids;
    nlohmann::json desktop_tools = nlohmann::json::array();  // exactly as received
};

// Reads an argument already checked against the ChatInput record (object or
// nine-value array). The lists may be absent but not null; a null list fails
// with the reader's type error.
Result<ChatInput> read_chat_input(const nlohmann::json& value);

}  // namespace kova_desktop::utility::chat
