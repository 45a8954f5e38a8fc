#pragma once
// The channels of the Slack workspaces that the user is signed in to in the
// Slack desktop application, built from its own files, read only: the
// workspace list in storage/root-state.json, the channel visits in its
// web-app console logs and each workspace's saved client state in its
// IndexedDB store. Most visited channels come first.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "runtime/named_lock.hpp"
#include "utility/slack/indexed_db/v8_value.hpp"

namespace kova_desktop::utility::slack {

struct SlackChannel {
    std::string team_id;
    std::string id;
    std::string name;
    std::string workspace;
    std::uint32_t visits = 0;
    double priority = 0;
    bool operator==(const SlackChannel&) const = default;
};

struct WorkspaceRef {
    std::string team_id;
    std::string user_id;
    std::string name;
    bool operator==(const WorkspaceRef&) const = default;
};

// (team id, channel id) -> visit lines in the console logs.
using ChannelVisits = std::map<std::pair<std::string, std::string>, std::uint32_t>;

struct ChannelList {
    std::vector<SlackChannel> channels;
    std::uint32_t unavailable = 0;
};

// The last successful build, which an open request may reuse for a while.
struct IndexCache {
    std::filesystem::path data_folder;
    std::vector<WorkspaceRef> workspace_refs;
    std::vector<SlackChannel> channels;
    std::uint32_t unavailable = 0;
    std::chrono::steady_clock::time_point built_at;
};

// The managed state: one build at a time, and its cache.
struct Index {
    runtime::NamedLock<std::optional<IndexCache>> cache{"Slack channel index is busy."};
};

inline constexpr std::uint64_t kRootStateLimit = 8ull << 20;
inline constexpr std::uint64_t kConsoleLogLimit = 8ull << 20;

// The Slack data folder of the user whose home and configuration folders
// ($XDG_CONFIG_HOME) are given: the desktop application's own, else that of
// its sandboxed (Flatpak) copy.
Result<std::filesystem::path> slack_data_folder(const std::filesystem::path& home,
                                                const std::filesystem::path& config_home);

Result<ChannelList> read_slack_channel_index(Index& index, const std::filesystem::path& data_folder,
                                             bool allow_reuse,
                                             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The steps of a build, each on its own.
Result<std::vector<WorkspaceRef>> read_workspace_refs(std::string_view root_state);
ChannelVisits count_channel_visits(const std::filesystem::path& data_folder);
void count_visit_lines(std::string_view log, ChannelVisits& visits);
std::uint32_t channel_visits(const ChannelVisits& visits, const std::string& team_id, const std::string& channel_id);
std::optional<std::vector<SlackChannel>> read_slack_boot_data(std::string_view wire, const WorkspaceRef& workspace,
                                                              const ChannelVisits& visits);
std::optional<std::vector<SlackChannel>> read_boot_data_value(const V8Document& state, const WorkspaceRef& workspace,
                                                              const ChannelVisits& visits);
bool channel_order(const SlackChannel& a, const SlackChannel& b);

}  // namespace kova_desktop::utility::slack
