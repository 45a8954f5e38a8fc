#pragma once
// Which ids and names from Slack's files are accepted: only these reach the
// launcher's rows and the channel links built from them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova_desktop::utility::slack {

bool valid_team_id(std::string_view text);
// Team ids as the workspace list and the console logs give them: an
// organisation's own id (first "E") counts too.
bool valid_workspace_team_id(std::string_view text);
bool valid_user_id(std::string_view text);
bool valid_channel_id(std::string_view text);
bool valid_channel_name(std::string_view text);

// The candidate when it is one of the workspace's own team ids.
std::optional<std::string> own_team_id(std::string_view candidate, const std::vector<std::string>& own);

}  // namespace kova_desktop::utility::slack
