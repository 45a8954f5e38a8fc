// Slack channels from the local Slack data.
// Not built yet: each command checks its arguments and answers that the
// feature is not available yet.

#include "main/command.hpp"
#include "main/features.hpp"

namespace kova_desktop {
namespace {
using namespace json::types;
}  // namespace

std::vector<CommandSpec> features::slack() {
    return {
        not_available("launcher_open_slack_channel", Runs::task, {argument("teamId", text()), argument("id", text())},
                      "This launcher source is not available yet."),
        not_available("launcher_slack_channels", Runs::task, {}, "This launcher source is not available yet."),
    };
}

}  // namespace kova_desktop
