#pragma once
// The rows of the Reminders list as a snapshot tree shows them: which text
// fields are reminder titles, which of them are drafts being edited and
// which are saved, and the tests the Reminders save makes on them.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kova_desktop::utility::desktop_tools {

struct ReminderRows {
    std::map<std::string, std::string> focused_titles;  // reference -> title
    std::map<std::string, int> editable_titles;          // title -> count
    std::map<std::string, int> saved_titles;             // title -> count
};

ReminderRows collect_reminder_rows(const nlohmann::json& tree);
std::optional<std::string> focused_reminder_title(const ReminderRows& rows, const std::string& reference);
Status check_reminder_title(const ReminderRows& rows, const std::string& title);
bool reminder_saved_once(const ReminderRows& rows, const std::string& title);

bool json_array_has_text(const nlohmann::json& array, const std::string& text);
bool states_have_focused(const nlohmann::json& array);

}  // namespace kova_desktop::utility::desktop_tools
