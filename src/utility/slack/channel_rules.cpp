/*
 * Checks ids and channel names byte by byte and looks a team id up in a given list. The id checks
 * share one shape test and differ only in the first letters they allow. Nothing is trimmed or
 * corrected: a text passes as it stands or is refused.
 */
#include "utility/slack/channel_rules.hpp"

#include <algorithm>

#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::slack {
namespace {

// 2 to 32 upper-case ASCII letters and digits, the first one of `firsts`.
bool slack_id(std::string_view text, std::string_view firsts) {
    // The length comes first, so `front` below has a character to read.
    if (text.size() < 2 || text.size() > 32) return false;
    if (firsts.find(text.front()) == std::string_view::npos) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

}  // namespace

// "T12" passes here and "E12" does not; the workspace check below takes both.
bool valid_team_id(std::string_view text) { return slack_id(text, "T"); }
bool valid_workspace_team_id(std::string_view text) { return slack_id(text, "TE"); }
bool valid_user_id(std::string_view text) { return slack_id(text, "UW"); }
bool valid_channel_id(std::string_view text) { return slack_id(text, "CG"); }

// The limit of 320 counts bytes, not characters, so a name in a script with multi-byte letters
// reaches it sooner.
bool valid_channel_name(std::string_view text) {
    if (text.empty() || text.size() > 320 || !text::valid_utf8(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
        // U+0080 to U+009F: C2 80 to C2 9F in UTF-8.
        if (c == 0xc2 && i + 1 < text.size()) {
            // In valid UTF-8 the byte C2 only starts a character, so this cannot match inside
            // another one: C2 85 is refused, while C3 A9 passes.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return false;
        }
    }
    return true;
}

// The comparison is exact, and the result is a copy of the list's entry.
std::optional<std::string> own_team_id(std::string_view candidate, const std::vector<std::string>& own) {
    for (const auto& id : own)
        if (id == candidate) return id;
    return std::nullopt;
}

}  // namespace kova_desktop::utility::slack
