#pragma once
// A Slack data folder under a test's temporary folder, and the saved state
// of a workspace as Slack's web app keeps it.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"
#include "utility/slack/slack_fixture.hpp"

namespace kova_desktop::testing {

using nlohmann::json;

// A channel the user is a member of.
inline json member_channel(const std::string& id, const std::string& name) {
    return {{"id", id}, {"name", name}, {"is_member", true}, {"is_channel", true}};
}

// The saved state of team `team_id` for user `user_id` with these channels
// (keyed by id, as Slack keeps them).
inline json workspace_state(const std::string& team_id, const std::string& user_id, const std::vector<json>& channels,
                            const std::string& team_name = "") {
    json state = {{"selfTeamIds", {{"teamId", team_id}, {"defaultWorkspaceId", team_id}}},
                  {"bootData", {{"user_id", user_id}, {"team_id", team_id}}},
                  {"teams", json::object()},
                  {"channelsPriority", json::object()},
                  {"channels", json::object()}};
    if (!team_name.empty()) state["teams"][team_id] = {{"name", team_name}};
    for (const auto& channel : channels) state["channels"][channel.at("id").get<std::string>()] = channel;
    return state;
}

struct SlackFolder {
    TempDir temp;
    std::filesystem::path home() const { return temp.path(); }
    std::filesystem::path data() const { return temp.path() / ".config" / "Slack"; }

    // Writes the root state and, in one store, each workspace's state as a
    // value in database 1, object store 1 (through the store's log).
    void write(const std::vector<slack_fixture::Workspace>& workspaces, const std::vector<json>& states) {
        slack_fixture::write_root_state(data(), workspaces);
        slack_fixture::Store store(slack_fixture::store_folder(data()));
        for (std::size_t i = 0; i < workspaces.size() && i < states.size(); ++i) {
            if (states[i].is_null()) continue;
            put_state(store, workspaces[i], states[i]);
        }
    }

    static void put_state(slack_fixture::Store& store, const slack_fixture::Workspace& w, const json& state,
                          std::uint8_t database = 1, std::uint8_t object_store = 1) {
        store.put(slack_fixture::state_record_key(database, object_store, 1, w.team_id, w.user_id),
                  slack_fixture::record_value(slack_fixture::envelope(slack_fixture::v8_serialize(state.dump()))));
    }
};

}  // namespace kova_desktop::testing
