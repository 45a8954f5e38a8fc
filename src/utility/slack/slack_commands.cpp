// The launcher's "Jump to Slack Channel" search: the channel list built from
// the local Slack data, and opening one channel in the Slack application.

#include <cstdlib>

#include "main/app.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "utility/capture/blocking_task.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/slack/channel_index.hpp"
#include "utility/slack/slack_link.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;
using namespace utility::slack;

// The field names are those of a row in channels_json, so a caller can send back the two ids of
// the row it was given.
struct OpenChannelArgs {
    std::string team_id;
    std::string id;
};
constexpr auto describe(json::Tag<OpenChannelArgs>) {
    return json::arguments<OpenChannelArgs>(json::field("teamId", &OpenChannelArgs::team_id),
                                            json::field("id", &OpenChannelArgs::id));
}

// Both conditions must hold: the call comes from the launcher window and the launcher is enabled.
// A missing UtilityState counts as disabled.
Status require_slack_launcher(App& app, const std::string& window_label) {
    const Error refused("Open the Kova launcher to use Slack channel search.");
    if (window_label != utility::kLauncherLabel) return refused;
    auto* state = app.state<utility::UtilityState>();
    if (!state || !state->launcher_enabled.load(std::memory_order_relaxed)) return refused;
    return {};
}

// The user's Slack data folder, found afresh on every request so that a
// Slack installed or removed meanwhile is seen.
Result<fs::path> data_folder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return Error("unknown path");
    fs::path config_home = fs::path(home) / ".config";
    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules ask. With /data/cfg the
    // first folder tried is /data/cfg/Slack; with cfg, or with nothing set, it is .config/Slack
    // under HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config && fs::path(config).is_absolute())
        config_home = config;
    return slack_data_folder(home, config_home);
}

// The ordered JSON type writes members in the order they are assigned, so moving a line here
// changes the answer's text.
OrderedJson channels_json(const ChannelList& list) {
    OrderedJson channels = OrderedJson::array();
    for (const auto& channel : list.channels) {
        OrderedJson row = OrderedJson::object();
        row["teamId"] = channel.team_id;
        row["id"] = channel.id;
        row["name"] = channel.name;
        row["workspace"] = channel.workspace;
        row["visits"] = channel.visits;
        row["priority"] = channel.priority;
        channels.push_back(std::move(row));
    }
    OrderedJson out = OrderedJson::object();
    out["channels"] = std::move(channels);
    out["unavailableWorkspaces"] = list.unavailable;
    return out;
}

// The gate runs first, so a refused call reads no files. The environment, the folder and the index
// are then read on the blocking pool, whose task holds a bare pointer to the managed Index; that
// object has to outlive the task.
CommandOutcome launcher_slack_channels(CommandContext& call) {
    App& app = call.app();
    KOVA_TRY(require_slack_launcher(app, call.window_label()));
    auto* index = app.state<Index>();
    if (!index) return Error("Could not read the Slack channel index.");
    // The answer keeps its members in contract order.
    OrderedJson answer = KOVA_TRY(utility::capture::on_blocking_pool<OrderedJson>(
        app,
        [index]() -> Result<OrderedJson> {
            const fs::path folder = KOVA_TRY(data_folder());
            return channels_json(KOVA_TRY(read_slack_channel_index(*index, folder, false)));
        },
        "Could not read the Slack channel index."));
    return answer;
}

// The ids in the request only select a channel: the address is built from the matching entry of a
// list read anew, so an id that is not in the list opens nothing. Each step returns its error at
// once, and the launcher is hidden only after all of them succeed.
CommandOutcome launcher_open_slack_channel(CommandContext& call, const OpenChannelArgs& args) {
    App& app = call.app();
    KOVA_TRY(require_slack_launcher(app, call.window_label()));
    auto* index = app.state<Index>();
    auto opener = app.platform().opener;
    if (!index) return Error("Could not open Slack.");
    KOVA_TRY(utility::capture::on_blocking_pool<std::monostate>(
        app,
        [index, opener, args]() -> Result<std::monostate> {
            const fs::path folder = KOVA_TRY(data_folder());
            const ChannelList list = KOVA_TRY(read_slack_channel_index(*index, folder, true));
            const std::string address = KOVA_TRY(slack_channel_link(list.channels, args.team_id, args.id));
            KOVA_TRY(open_in_slack(opener.get(), address));
            return std::monostate{};
        },
        "Could not open Slack."));
    // A failed open leaves the launcher showing; only now does it go.
    KOVA_TRY(utility::capture::on_main_thread<std::monostate>(
        app,
        [&app]() -> Result<std::monostate> {
            // Window work belongs on the main thread, hence the second hand-over after the pool
            // task.
            KOVA_TRY(utility::hide_launcher(app));
            return std::monostate{};
        },
        "Could not open Slack."));
    return Json(nullptr);
}

}  // namespace

// Both commands wait for the blocking pool, and opening also waits for the main thread, so they
// run as tasks and do not hold that thread up.
std::vector<CommandSpec> features::slack() {
    return {
        command("launcher_open_slack_channel", Runs::task, &launcher_open_slack_channel),
        command("launcher_slack_channels", Runs::task, &launcher_slack_channels),
    };
}

}  // namespace kova_desktop
