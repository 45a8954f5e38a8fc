#pragma once
// Where the workspace service keeps a workspace's calendars, and the checks
// on every identifier that becomes part of such a path.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace kova_desktop::utility::calendar {

// 1 to 128 bytes of ASCII letters, digits, "_" and "-".
bool is_path_identifier(std::string_view id);

// "/api/orgs/<org>/calendar"; a bad org: "Choose a workspace to open Calendar.".
Result<std::string> calendar_base_path(std::string_view org);
// base + "/accounts/<account>"; a bad account: "Choose a verified calendar account.".
Result<std::string> calendar_account_path(std::string_view base, std::string_view account);

// The consent address from a connect answer's `url`, as the parser writes
// it back, when it is Google's OAuth authorization page (and, when asked,
// carries a calendar-accounts state); else "Google Calendar consent is unavailable.".
Result<std::string> checked_consent_url(const nlohmann::json& answer, bool state_required);

}  // namespace kova_desktop::utility::calendar
