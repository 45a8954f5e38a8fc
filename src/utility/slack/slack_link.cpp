#include "utility/slack/slack_link.hpp"

namespace kova_desktop::utility::slack {

Result<std::string> slack_channel_link(const std::vector<SlackChannel>& channels, std::string_view team_id,
                                       std::string_view channel_id) {
    for (const auto& channel : channels)
        if (channel.team_id == team_id && channel.id == channel_id)
            return "slack://channel?team=" + channel.team_id + "&id=" + channel.id;
    return Error("This channel is no longer in your local Slack workspace.");
}

Status open_in_slack(native::Opener* opener, const std::string& address) {
    if (!opener) return Error("Could not start Slack for Mac.");
    // The desktop answers a failure when no program takes slack:// addresses
    // or the one that does refuses it.
    if (!opener->open(address)) return Error("Install or open Slack for Mac, then try again.");
    return {};
}

}  // namespace kova_desktop::utility::slack
