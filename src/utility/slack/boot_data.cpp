// A workspace's channel rows from its saved client state.

#include <cmath>

#include "utility/slack/channel_index.hpp"
#include "utility/slack/channel_rules.hpp"
#include "utility/slack/indexed_db/state_store.hpp"

namespace kova_desktop::utility::slack {
namespace {

using Id = V8Document::Id;

// A missing property and one that holds something else than an object give the same empty result,
// so a caller makes one check before it goes a level deeper.
std::optional<Id> object_property(const V8Document& doc, Id object, std::string_view name) {
    auto value = doc.property(object, name);
    if (!value || !doc.is_object(*value)) return std::nullopt;
    return value;
}

// The text is returned as a string of its own, so the row building can move the id and name out of
// the result.
std::optional<std::string> string_property(const V8Document& doc, Id object, std::string_view name) {
    auto value = doc.property(object, name);
    if (!value || !doc.is_text(*value)) return std::nullopt;
    return doc.node(*value).text;
}

// A missing flag counts as false: a channel without "is_member" is left out, while one without
// "is_archived" is kept.
bool true_property(const V8Document& doc, Id object, std::string_view name) {
    auto value = doc.property(object, name);
    return value && doc.is_true(*value);
}

// Channel id -> priority; a later entry for the same id replaces an earlier one.
std::map<std::string, double> channel_priorities(const V8Document& doc, std::optional<Id> priorities) {
    std::map<std::string, double> out;
    if (!priorities) return out;
    for (const auto& [key, value] : doc.node(*priorities).properties) {
        // An entry of the wrong shape is passed over alone; the other priorities still count.
        if (!doc.is_text(key) || !doc.is_number(value)) continue;
        const double number = doc.node(value).number;
        // An infinity or NaN is dropped here, so that channel keeps the default priority of 0 and
        // the sort sees finite numbers.
        if (std::isfinite(number)) out[doc.node(key).text] = number;
    }
    return out;
}

}  // namespace

// An empty optional means that the state is unusable for this sign-in, which the index build
// counts as an unavailable workspace. An empty list is a successful read without any channels.
std::optional<std::vector<SlackChannel>> read_boot_data_value(const V8Document& doc, const WorkspaceRef& workspace,
                                                              const ChannelVisits& visits) {
    const Id root = doc.root();
    if (!doc.is_object(root)) return std::nullopt;
    auto self = object_property(doc, root, "selfTeamIds");
    auto boot = object_property(doc, root, "bootData");
    if (!self || !boot) return std::nullopt;
    // A state left by another sign-in is not this workspace's.
    if (string_property(doc, *self, "teamId") != workspace.team_id) return std::nullopt;
    // An empty optional never equals a string, so a state without the id is refused just like one
    // with a different id.
    if (string_property(doc, *boot, "user_id") != workspace.user_id) return std::nullopt;

    // The state's own default wins over the team id of the sign-in. An id such as "E12" is
    // accepted for a sign-in but fails valid_team_id, so such a workspace needs a valid
    // "defaultWorkspaceId" or its state is refused.
    std::string default_team;
    if (auto named = string_property(doc, *self, "defaultWorkspaceId"); named && valid_team_id(*named))
        default_team = *named;
    else if (valid_team_id(workspace.team_id))
        default_team = workspace.team_id;
    else
        return std::nullopt;
    // The team ids that a row may carry, the default first. A repeated id does no harm, because
    // the list is only searched for a match.
    std::vector<std::string> own{default_team};
    if (auto internal = doc.property(*self, "internalWorkspaceIds"); internal && doc.node(*internal).kind == V8Kind::array)
        for (const auto& [index, id] : doc.node(*internal).properties)
            if (doc.node(index).kind != V8Kind::text && doc.is_text(id) && valid_team_id(doc.node(id).text))
                own.push_back(doc.node(id).text);

    auto teams = object_property(doc, root, "teams");
    const auto priorities = channel_priorities(doc, object_property(doc, root, "channelsPriority"));
    auto channels = object_property(doc, root, "channels");
    std::vector<SlackChannel> rows;
    if (!channels) return rows;

    // The key of the entry is ignored: the id comes from the channel object itself and is
    // validated below.
    for (const auto& [unused_key, channel] : doc.node(*channels).properties) {
        if (!doc.is_object(channel)) continue;
        if (!true_property(doc, channel, "is_member")) continue;
        if (!true_property(doc, channel, "is_channel") && !true_property(doc, channel, "is_group")) continue;
        bool hidden = false;
        // One of these flags is enough to hide a channel, even when it also passed the membership
        // checks above.
        for (const char* flag : {"is_archived", "is_im", "is_mpim", "isNonExistent", "isUnknown"})
            hidden = hidden || true_property(doc, channel, flag);
        if (hidden) continue;
        auto id = string_property(doc, channel, "id");
        auto name = string_property(doc, channel, "name");
        // A channel with a bad id or name is skipped by itself and does not fail the workspace.
        if (!id || !valid_channel_id(*id) || !name || !valid_channel_name(*name)) continue;

        SlackChannel row;
        // The row starts in the default team and moves to the context team only when that is one
        // of the ids in `own`. A context id from elsewhere leaves the default in place.
        row.team_id = default_team;
        if (auto context = string_property(doc, channel, "context_team_id"))
            if (auto own_id = own_team_id(*context, own)) row.team_id = *own_id;
        row.workspace = workspace.name;
        // The name from the workspace list stays when the state has no name for the row's team.
        if (teams)
            if (auto team = object_property(doc, *teams, row.team_id))
                if (auto team_name = string_property(doc, *team, "name")) row.workspace = *team_name;
        // The logs may hold visits under the sign-in's team id and under the row's own, so both
        // are added: 3 and 4 give 7. When the two ids are the same, the second lookup must not
        // happen, or 3 visits would count as 6.
        row.visits = channel_visits(visits, workspace.team_id, *id);
        if (row.team_id != workspace.team_id) {
            // The sum is taken in 64 bits and then capped, since two 32-bit counts could wrap
            // round to a small number.
            const std::uint64_t sum = std::uint64_t(row.visits) + channel_visits(visits, row.team_id, *id);
            row.visits = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
        }
        if (auto priority = priorities.find(*id); priority != priorities.end()) row.priority = priority->second;
        // The moves come last because the visit and priority lookups above still need the id.
        row.id = std::move(*id);
        row.name = std::move(*name);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<SlackChannel>> read_slack_boot_data(std::string_view wire, const WorkspaceRef& workspace,
                                                              const ChannelVisits& visits) {
    auto state = decode_saved_value(wire);
    if (!state) return std::nullopt;
    return read_boot_data_value(*state, workspace, visits);
}

}  // namespace kova_desktop::utility::slack
