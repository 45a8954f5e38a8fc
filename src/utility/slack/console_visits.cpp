// Channel visits from the lines that Slack's web app writes to its console
// logs each time the user switches channels.

#include "utility/slack/channel_rules.hpp"
#include "utility/slack/channel_index.hpp"
#include "utility/slack/indexed_db/bounded_file.hpp"
#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::slack {
namespace {

// These texts frame the two ids: "[stamp] info: [MESSAGE-LIST] (T12) Switching channels: C34
// timestamps:" gives T12 and C34.
constexpr std::string_view kVisitStart = "info: [MESSAGE-LIST] (";
constexpr std::string_view kSwitching = ") Switching channels: ";
constexpr std::string_view kTimestamps = " timestamps:";

// The (team id, channel id) of a visit line.
std::optional<std::pair<std::string, std::string>> visit_of(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::nullopt;
    // The first "] " closes the leading stamp. A search from the end would stop at the one after
    // MESSAGE-LIST instead.
    const auto stamp_end = line.find("] ");
    if (stamp_end == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(stamp_end + 2);
    // The text must follow the stamp directly, so a message that merely quotes it further on is
    // not counted.
    if (!rest.starts_with(kVisitStart)) return std::nullopt;
    rest.remove_prefix(kVisitStart.size());
    const auto team_end = rest.find(kSwitching);
    if (team_end == std::string_view::npos) return std::nullopt;
    const std::string_view team = rest.substr(0, team_end);
    rest.remove_prefix(team_end + kSwitching.size());
    const auto channel_end = rest.find(kTimestamps);
    if (channel_end == std::string_view::npos) return std::nullopt;
    const std::string_view channel = rest.substr(0, channel_end);
    // The ids are checked before they become map keys. Organisation ids are accepted here, and the
    // row building looks visits up under the sign-in's id as well.
    if (!valid_workspace_team_id(team) || !valid_channel_id(channel)) return std::nullopt;
    return std::pair<std::string, std::string>(team, channel);
}

}  // namespace

// Counts are added to what `visits` already holds, which lets several logs share one map.
void count_visit_lines(std::string_view log, ChannelVisits& visits) {
    while (!log.empty()) {
        const auto end = log.find('\n');
        // Without a final newline `end` is npos and the line is the whole remainder, so the last
        // line still counts.
        const std::string_view line = log.substr(0, end);
        log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
        // Broken UTF-8 costs just this line, not the rest of the log.
        if (!text::valid_utf8(line)) continue;
        if (auto visit = visit_of(line)) {
            // A pair seen for the first time starts at 0. The count stops at its maximum, because
            // wrapping to 0 would sort the channel last.
            auto& count = visits[*visit];
            if (count < UINT32_MAX) ++count;
        }
    }
}

// The three logs are summed, so their order does not matter; if none can be read, the map is empty
// and the channels are ranked without visits.
ChannelVisits count_channel_visits(const std::filesystem::path& data_folder) {
    ChannelVisits visits;
    for (const char* name : {"webapp-console.log", "webapp-console1.log", "webapp-console2.log"}) {
        // A log that cannot be read only loses its visits.
        auto log = read_bounded_file(data_folder / "logs" / "default" / name, kConsoleLogLimit);
        if (log) count_visit_lines(*log, visits);
    }
    return visits;
}

// A pair that was never logged gives 0, and the lookup adds no entry to the map.
std::uint32_t channel_visits(const ChannelVisits& visits, const std::string& team_id, const std::string& channel_id) {
    auto it = visits.find({team_id, channel_id});
    return it == visits.end() ? 0 : it->second;
}

}  // namespace kova_desktop::utility::slack
