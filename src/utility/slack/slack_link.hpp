#pragma once
// Opening a listed channel in the Slack application through its slack://
// address, which the desktop hands to the program registered for it.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "native/opener.hpp"
#include "utility/slack/channel_index.hpp"

namespace kova_desktop::utility::slack {

// The address of a channel in the list, matched on team id and channel id
// byte for byte. Both passed the id rules, so neither needs escaping.
Result<std::string> slack_channel_link(const std::vector<SlackChannel>& channels, std::string_view team_id,
                                       std::string_view channel_id);

Status open_in_slack(native::Opener* opener, const std::string& address);

}  // namespace kova_desktop::utility::slack
