/*
 * Builds release notes from a parsed history and checks which releases are grouped, which notes
 * each group holds and how the result is written as JSON. The tests share one history that mixes
 * good entries with duplicates and unreadable values. Most go through build, which parses the two
 * versions and calls parse_release_history; the groups are then compared directly or through
 * to_json.
 */
#include "updates/release_notes.hpp"

#include <gtest/gtest.h>

namespace kova_desktop::updates {
namespace {

using Json = nlohmann::json;

// Entries run from newest to oldest, with flaws placed on purpose: padded, empty and numeric
// notes, a blank detail, a numeric poster, 1.2.0 twice and notes that are no array. Changing an
// entry affects the expectations of several tests.
const Json kHistory = Json::parse(R"([
  {"version": "1.4.0", "notes": ["Later"]},
  {"version": "1.3.0", "notes": [" Faster search ", "", 7, "Dark mode"],
   "highlights": {"Faster search": {"feature": "Search", "benefit": "Quicker", "detail": "Indexes",
                                    "screenshot": {"asset": "search-1", "alt": "Search", "demo": "d-0123abcd", "poster": 3}},
                  "Dark mode": {"feature": "Dark", "benefit": "Eyes", "detail": "  "}}},
  {"version": "1.2.0", "notes": ["First 1.2"], "highlights": {"First 1.2": ["F", "B", "D"]}},
  {"version": "1.2.0", "notes": ["Second 1.2"]},
  {"version": "1.1.0", "notes": "not an array"},
  {"version": "1.0.0", "notes": ["One"]},
  {"version": "0.9.0", "notes": ["Old"]}
])");

std::vector<std::string> versions_of(const ReleaseNotes& notes) {
    std::vector<std::string> out;
    for (const auto& g : notes.groups) out.push_back(g.version);
    return out;
}

// Both versions must be semantic, since the parse results are dereferenced without a check. A null
// history stands for a manifest that has none.
ReleaseNotes build(const char* installed, const char* offered, const Json* history,
                   std::optional<std::string> text = std::nullopt) {
    return parse_release_history(*SemVer::parse(installed), *SemVer::parse(offered), text, 1700000000, history);
}

TEST(ReleaseNotes, GroupsFollowTheInstalledAndOfferedVersions) {
    const Json bad_version = Json::parse(R"([{"version": "word"}, {"version": 7}, {"version": "1.1.0", "notes": ["x"]}])");
    const Json empty = Json::array();
    // An upgrade takes releases above the installed version up to the offered one: from 1.0.0 to
    // 1.3.0, both 1.4.0 and 1.0.0 stay out. Otherwise everything up to the offer is listed.
    // Compared as text, beta.10 would come before beta.2; as numbers it is the newer one.
    struct Case {
        const char* name;
        const char* installed;
        const char* offered;
        const Json* history;
        bool is_upgrade, has_history;
        std::vector<std::string> groups;
    } cases[] = {
        {"upgrade lists releases after the installed one", "1.0.0", "1.3.0", &kHistory, true, true,
         {"1.3.0", "1.2.0", "1.1.0"}},
        {"same version lists the whole history", "1.3.0", "1.3.0", &kHistory, false, true,
         {"1.3.0", "1.2.0", "1.1.0", "1.0.0", "0.9.0"}},
        {"a version that is not semantic spoils the history", "1.0.0", "1.2.0", &bad_version, true, false,
         {"1.2.0", "1.1.0"}},
        {"no history", "1.0.0", "1.2.0", nullptr, true, false, {"1.2.0"}},
        {"an empty history", "1.0.0", "1.2.0", &empty, true, false, {"1.2.0"}},
        {"pre-releases by precedence", "1.0.0-beta.2", "1.0.0", &kHistory, true, true, {"1.0.0"}},
        {"numeric pre-release identifiers", "1.0.0-beta.2", "1.0.0-beta.10", nullptr, true, false, {"1.0.0-beta.10"}},
        {"an older offer", "1.1.0", "1.0.0", &kHistory, false, true, {"1.0.0", "0.9.0"}},
    };
    for (const auto& c : cases) {
        auto notes = build(c.installed, c.offered, c.history);
        EXPECT_EQ(notes.is_upgrade, c.is_upgrade) << c.name;
        EXPECT_EQ(notes.has_history, c.has_history) << c.name;
        EXPECT_EQ(versions_of(notes), c.groups) << c.name;
    }
}

TEST(ReleaseNotes, NotesTextReplacesTheOfferedReleasesNotes) {
    // Text that yields no notes of its own, such as blank text or just a product name and version,
    // leaves the notes from the history in place.
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::vector<std::string> notes;
    } cases[] = {
        {"markers, blank lines and CRLF", "- Faster search\r\n\n* Dark mode\n\u2022 Fixes",
         {"Faster search", "Dark mode", "Fixes"}},
        {"only the product and version", " Kova 1.3.0 ", {"Faster search", "Dark mode"}},
        {"blank text", "  \n ", {"Faster search", "Dark mode"}},
        {"no text", std::nullopt, {"Faster search", "Dark mode"}},
        {"a marker needs its blank", "-Dash", {"-Dash"}},
    };
    for (const auto& c : cases) {
        auto notes = build("1.0.0", "1.3.0", &kHistory, c.text);
        ASSERT_FALSE(notes.groups.empty());
        // The offered release comes first in the groups, so index 0 is the one the text can
        // replace.
        EXPECT_EQ(notes.groups[0].notes, c.notes) << c.name;
    }
}

TEST(ReleaseNotes, JsonKeepsTheFirstElementPerVersionAndOnlyReadableHighlights) {
    // In this history "Dark mode" loses its highlight for its blank detail, the poster is dropped
    // because it is a number, and the second 1.2.0 is ignored. The highlight given as an array is
    // read as feature, benefit and detail in that order.
    auto json = to_json(build("1.0.0", "1.3.0", &kHistory));
    // Parsing and dumping the expected text removes its layout, while ordered_json keeps the keys
    // as written, so the comparison also fixes the key order.
    EXPECT_EQ(json.dump(), nlohmann::ordered_json::parse(R"({
      "version": "1.3.0", "publishedAt": 1700000000, "isUpgrade": true, "hasHistory": true,
      "groups": [
        {"version": "1.3.0", "notes": ["Faster search", "Dark mode"],
         "highlights": {"Faster search": {"feature": "Search", "benefit": "Quicker", "detail": "Indexes",
                                          "screenshot": {"asset": "search-1", "alt": "Search", "demo": "d-0123abcd"}}}},
        {"version": "1.2.0", "notes": ["First 1.2"],
         "highlights": {"First 1.2": {"feature": "F", "benefit": "B", "detail": "D"}}},
        {"version": "1.1.0", "notes": []}
      ]})").dump());
}

TEST(ReleaseNotes, OfferedReleaseMissingFromHistoryGetsAnEmptyGroup) {
    auto notes = build("1.3.0", "1.5.0", &kHistory);
    // 1.5.0 is not in the history, so a group is put in front for it. 1.3.0 is installed and
    // therefore left out.
    EXPECT_EQ(versions_of(notes), (std::vector<std::string>{"1.5.0", "1.4.0"}));
    EXPECT_TRUE(notes.groups[0].notes.empty());
    auto none = parse_release_history(*SemVer::parse("1.0.0"), *SemVer::parse("1.0.0"), std::nullopt, std::nullopt, nullptr);
    EXPECT_EQ(to_json(none)["publishedAt"], nullptr);
}

}  // namespace
}  // namespace kova_desktop::updates
