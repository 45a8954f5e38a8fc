/*
 * Builds the sorted channel list of the signed-in workspaces and keeps the last build for reuse.
 * The workspace list is read again before the cache is considered, so a changed sign-in is noticed
 * within the reuse window. A rebuild counts the visits once, opens the stores, turns each
 * workspace's saved state into rows, then sorts them and removes duplicates. The cache's lock is
 * held from the first step to the return, so builds on one Index do not overlap. A workspace that
 * cannot be read is only counted, unless none can be read.
 */
#include "utility/slack/channel_index.hpp"

#include <algorithm>
#include <compare>
#include <set>

#include "utility/slack/indexed_db/bounded_file.hpp"
#include "utility/slack/indexed_db/state_store.hpp"

namespace kova_desktop::utility::slack {
namespace fs = std::filesystem;
namespace {

// How long an open request may trust the last list.
constexpr auto kReuseWindow = std::chrono::seconds(20);

// The workspace refs must match in order and in each field, names included. A build that missed a
// workspace is not reused, so the next request tries that workspace again.
bool reusable(const std::optional<IndexCache>& cache, const fs::path& data_folder,
              const std::vector<WorkspaceRef>& refs, std::chrono::steady_clock::time_point now) {
    if (!cache || cache->data_folder != data_folder || cache->workspace_refs != refs || cache->unavailable != 0)
        return false;
    // The caller supplies `now`; a time before the build would give a negative age, which would
    // pass the window test below.
    if (now < cache->built_at) return false;
    // The age is cut to whole seconds: 19.9 seconds becomes 19 and is reused, 20 seconds is not.
    return std::chrono::duration_cast<std::chrono::seconds>(now - cache->built_at) < kReuseWindow;
}

}  // namespace

// Visits outrank priority: 10 visits with priority 0 come before 3 visits with priority 5. The ids
// at the end settle equal names, so the order does not depend on how the rows came in.
bool channel_order(const SlackChannel& a, const SlackChannel& b) {
    if (a.visits != b.visits) return a.visits > b.visits;
    // Higher priority first, over a total order of doubles (NaN never comes
    // in, but the order must not break on it).
    if (auto c = std::strong_order(a.priority, b.priority); c != 0) return c > 0;
    if (a.name != b.name) return a.name < b.name;
    if (a.team_id != b.team_id) return a.team_id < b.team_id;
    return a.id < b.id;
}

Result<ChannelList> read_slack_channel_index(Index& index, const fs::path& data_folder, bool allow_reuse,
                                             std::chrono::steady_clock::time_point now) {
    auto cache = KOVA_TRY(index.cache.lock());

    auto root_state = read_bounded_file(data_folder / "storage" / "root-state.json", kRootStateLimit);
    if (!root_state) {
        cache->reset();
        return Error("Open a workspace in Slack for Mac, then retry.");
    }
    auto refs = read_workspace_refs(*root_state);
    if (!refs) {
        cache->reset();
        return Error("Slack’s local workspace list is unavailable. Open Slack and retry.");
    }
    if (refs->empty()) {
        cache->reset();
        return Error("Open Slack for Mac and sign in to a workspace, then retry.");
    }
    // The count is 0 because `reusable` refuses a cache with unavailable workspaces.
    if (allow_reuse && reusable(*cache, data_folder, *refs, now)) return ChannelList{(*cache)->channels, 0};

    const ChannelVisits visits = count_channel_visits(data_folder);
    std::vector<StoreKey> keys;
    for (const auto& ref : *refs) keys.push_back({ref.team_id, ref.user_id});
    auto groups = open_slack_indexeddb(data_folder, keys);
    const fs::path blobs = slack_blob_folder(data_folder);

    std::vector<SlackChannel> rows;
    std::uint32_t unavailable = 0;
    for (const auto& ref : *refs) {
        std::optional<std::vector<SlackChannel>> found;
        // If the stores could not be opened, `found` stays empty for each workspace and the call
        // ends in the error below.
        if (groups) {
            if (auto group = groups->find(ref.team_id); group != groups->end())
                if (auto wire = unwrap_state_value(group->second, blobs)) found = read_slack_boot_data(*wire, ref, visits);
        }
        if (!found) {
            ++unavailable;
            continue;
        }
        rows.insert(rows.end(), std::make_move_iterator(found->begin()), std::make_move_iterator(found->end()));
    }
    // An empty `refs` has returned above, so this cannot match as 0 equal to 0.
    if (unavailable == refs->size())
        return Error("Slack’s channel cache is unavailable. Open a workspace in Slack for Mac and retry.");

    // Sorting must come before the removal of duplicates: of two rows for one channel with 5 and 2
    // visits, the one with 5 is then met first and kept.
    std::stable_sort(rows.begin(), rows.end(), channel_order);
    std::set<std::pair<std::string, std::string>> seen;
    std::erase_if(rows, [&](const SlackChannel& row) { return !seen.insert({row.team_id, row.id}).second; });

    *cache = IndexCache{data_folder, *refs, rows, unavailable, now};
    // The cache has its own copy by now, so the rows can be moved out.
    return ChannelList{std::move(rows), unavailable};
}

}  // namespace kova_desktop::utility::slack
