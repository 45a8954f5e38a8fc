// Where Slack keeps its data and which workspaces are signed in.

#include <algorithm>

#include "json/strict_json.hpp"
#include "utility/slack/channel_index.hpp"
#include "utility/slack/channel_rules.hpp"

namespace kova_desktop::utility::slack {
namespace fs = std::filesystem;

// The candidates are tried in order and the first that is a directory wins, so a Slack under
// config_home hides the sandboxed copy when both exist.
Result<fs::path> slack_data_folder(const fs::path& home, const fs::path& config_home) {
    const fs::path candidates[] = {
        config_home / "Slack",
        // The sandboxed copy keeps its configuration inside its own folder.
        home / ".var/app/com.slack.Slack/config/Slack",
    };
    for (const auto& folder : candidates) {
        // The error_code overload does not throw: a path that cannot be examined counts as absent
        // and the search goes on.
        std::error_code failed;
        if (!folder.empty() && fs::is_directory(folder, failed)) return folder;
    }
    return Error("Install Slack for Mac to search its channels.");
}

// Joins two objects by team id: workspaces gives the name, webapp.teams the user. One malformed
// entry fails the whole call, while a well-formed entry without a usable session is only left out.
Result<std::vector<WorkspaceRef>> read_workspace_refs(std::string_view root_state) {
    const Error unexpected("the workspace list is not in the expected form");
    auto parsed = json::parse_strict(root_state);
    if (!parsed) return parsed.error();
    const json::Json& state = *parsed;
    if (!state.is_object()) return unexpected;
    auto workspaces = state.find("workspaces");
    auto webapp = state.find("webapp");
    if (workspaces == state.end() || !workspaces->is_object() || webapp == state.end() || !webapp->is_object())
        return unexpected;
    auto teams = webapp->find("teams");
    if (teams == webapp->end() || !teams->is_object()) return unexpected;

    // Every entry must have its form, also those that the list leaves out.
    for (const auto& [team, workspace] : workspaces->items()) {
        if (!workspace.is_object()) return unexpected;
        auto name = workspace.find("name");
        if (name == workspace.end() || !name->is_string()) return unexpected;
    }
    for (const auto& [team, session] : teams->items()) {
        if (!session.is_object()) return unexpected;
        auto user = session.find("userId");
        // A missing or null userId is accepted here and the team is skipped in the last loop; a
        // number such as 7 fails the read.
        if (user != session.end() && !user->is_string() && !user->is_null()) return unexpected;
    }

    // The reader's objects keep their keys in byte order.
    std::vector<WorkspaceRef> refs;
    for (const auto& [team, workspace] : workspaces->items()) {
        auto session = teams->find(team);
        if (session == teams->end()) continue;
        auto user = session->find("userId");
        if (user == session->end() || !user->is_string()) continue;
        const auto& user_id = user->get_ref<const std::string&>();
        if (!valid_workspace_team_id(team) || !valid_user_id(user_id)) continue;
        // at() finds the name because the first loop refused every workspace without one.
        refs.push_back({team, user_id, workspace.at("name").get<std::string>()});
    }
    return refs;
}

}  // namespace kova_desktop::utility::slack
