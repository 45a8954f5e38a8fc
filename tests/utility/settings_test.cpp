// utility_update_settings through the real command road: every refusal, what
// is stored, and the event.

#include <gtest/gtest.h>

#include <fstream>

#include "support/invoke.hpp"
#include "utility/store/sqlite.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

using nlohmann::json;

// Sends setting updates through the command layer on a temporary folder and checks three things:
// the answers, the event lines and the rows left in the database. Calls handed over together run
// in order on the same data, so a later call sees what an earlier one stored. The database is
// opened separately after the run, which tells a stored value from one that was merely answered.
// This helper wraps the members under the "input" argument that the command expects.
std::string update(const json& input) { return json{{"input", input}}.dump(); }

std::string stored(const TempDir& dir, const std::string& key) {
    auto db = store::Connection::open(dir.path() / "utilities" / "utilities.sqlite");
    return query_text(*db, "SELECT value FROM utility_settings WHERE key='" + key + "'");
}

TEST(UpdateSettings, RefusalsChangeNothing) {
    const std::string help = "Use a shortcut such as Super+Space or Super+Alt+Shift+D; leave empty to disable it";
    struct Case {
        json input;
        std::string error;
    };
    // The values are matched by case: "Alphabetical" is refused here, while "alphabetical" is
    // stored in a later test. The second case pairs a bad sort order with a good launcherEnabled,
    // so one bad member has to refuse the whole update. The Alt+Q case clashes with a default
    // binding the update does not name, and the Alt+L case with another change in the same update.
    const Case cases[] = {
        {{{"appSort", "Alphabetical"}}, "Unknown app sort order"},
        {{{"appSort", "OPENCOUNT"}, {"launcherEnabled", true}}, "Unknown app sort order"},
        {{{"appSort", ""}}, "Unknown app sort order"},
        {{{"shortcuts", {{"nope", "Super+L"}}}}, "Unknown shortcut"},
        {{{"shortcuts", {{"hotkey", "Super+Foo"}}}}, "Open launcher: " + help},
        {{{"shortcuts", {{"hotkey", "Super+Q"}}}},
         "That shortcut belongs to macOS or the editor. Choose another combination."},
        {{{"shortcuts", {{"hotkey", "Shift+Space"}}}}, "Hold Command, Control, or Option with another key."},
        {{{"shortcuts", {{"linksHotkey", "Alt+Q"}}}}, "Open Quicklinks and Quicklinks need different shortcuts."},
        {{{"shortcuts", {{"hotkey", "Alt+L"}, {"pane.links", "alt+l"}}}},
         "Open launcher and Quicklinks need different shortcuts."},
        {{{"shortcuts", {{"hotkey", 5}}}},
         "invalid args `input` for command `utility_update_settings`: invalid type: integer `5`, expected a string"},
    };
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> calls;
    for (const auto& c : cases) calls.push_back({"utility_update_settings", update(c.input)});
    // The cases share one run and one folder, so the checks on the database below cover them
    // together.
    auto run = testing::invoke_calls(dir.path(), calls);
    auto a = run.answers();
    ASSERT_EQ(a.size(), std::size(cases));
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]["error"], cases[i].error) << cases[i].input.dump();
    // The lines hold answers and events alike. As many lines as answers means that no event was
    // sent.
    EXPECT_EQ(run.lines.size(), a.size()) << "no event after a refusal";
    EXPECT_EQ(stored(dir, "appSort"), "<none>");
    EXPECT_EQ(stored(dir, "hotkey"), "<none>");
    // This flag came with the bad sort order in the second case, and it was valid by itself.
    EXPECT_EQ(stored(dir, "launcherEnabled"), "<none>");
}

// A wrong type or an unknown travel mode or icon style fails while the arguments are being read,
// before the settings code can answer with a sentence of its own. An unknown appSort differs: it
// is plain text at that stage and gets its own sentence.
TEST(UpdateSettings, ArgumentTypesAreTheShellsToCheck) {
    TempDir dir;
    auto a = testing::invoke_calls(dir.path(),
                            {{"utility_update_settings", update({{"launcherEnabled", "yes"}})},
                             {"utility_update_settings", update({{"calendarTravelMode", "flying"}})},
                             {"utility_update_settings", update({{"caffeinateIconStyle", "neon"}})}}).answers();
    for (const auto& answer : a) {
        ASSERT_TRUE(answer.contains("error"));
        // Only the prefix is compared, so the reason that follows it may change its wording.
        EXPECT_EQ(answer["error"].get<std::string>().rfind("invalid args `input` for command `utility_update_settings`: ", 0),
                  0u)
            << answer.dump();
    }
}

// The login item cannot be written (its folder's parent is a file): the
// launcher was already switched on, but its setting is not stored.
TEST(UpdateSettings, AFailingStartAtLoginLeavesTheStoredFlag) {
    TempDir dir;
    // XDG_CONFIG_HOME points at this plain file, so no folder can be created below it.
    std::ofstream(dir.path() / "blocked") << "not a folder";
    auto a = testing::invoke_calls(dir.path(),
                            {{"utility_update_settings", update({{"launcherEnabled", true}, {"launchAtLogin", true}})},
                             {"utility_settings", ""}},
                            {"XDG_CONFIG_HOME=" + (dir.path() / "blocked").string()}).answers();
    ASSERT_TRUE(a[0]["error"].is_string()) << a[0].dump();
    EXPECT_EQ(a[0]["error"].get<std::string>().rfind("Kova could not ", 0), 0u) << a[0].dump();
    // The second call runs in the same process after the failure, and it answers the stored flag,
    // not the launcher's live state.
    EXPECT_EQ(a[1]["ok"]["launcherEnabled"], false);
    EXPECT_EQ(a[1]["ok"]["launchAtLogin"], false);
    EXPECT_EQ(stored(dir, "launcherEnabled"), "<none>");
}

TEST(UpdateSettings, StoresChangesAndTellsEveryWindow) {
    TempDir dir;
    // The second update is empty. It shows that an update without changes is accepted and still
    // sends its event.
    auto run = testing::invoke_calls(dir.path(),
                      {{"utility_update_settings",
                        update({{"appSort", "alphabetical"},
                                {"calendarTravelMode", "transit"},
                                {"caffeinateIconStyle", "goldenChick"},
                                {"launcherEnabled", true},
                                {"shortcuts", {{"hotkey", "Control+Alt+Space"}, {"draw.selection", "S"}}}})},
                       {"utility_update_settings", update(json::object())}});
    ASSERT_EQ(run.status, 0);
    // The launcher, once on, scans the installed applications and may say so.
    std::erase_if(run.lines, [](const json& line) { return line.value("event", "") == "utility-apps-changed"; });
    // Two events and two answers, with the event ahead of the answer it belongs to. The scan
    // events had to be removed first, since their number and place are not fixed.
    ASSERT_EQ(run.lines.size(), 4u);
    // The payload is null, so the event says that something changed but not what.
    EXPECT_EQ(run.lines[0], (json{{"event", "utility-settings-changed"}, {"payload", nullptr}}));
    const auto& settings = run.lines[1]["ok"];
    EXPECT_EQ(settings["appSort"], "alphabetical");
    EXPECT_EQ(settings["calendarTravelMode"], "transit");
    EXPECT_EQ(settings["caffeinateIconStyle"], "goldenChick");
    EXPECT_EQ(settings["launcherEnabled"], true);
    EXPECT_EQ(settings["shortcuts"]["hotkey"], "Control+Alt+Space");
    // The empty update answers the same record and writes the flag again.
    EXPECT_EQ(run.lines[3]["ok"], settings);

    // The forms differ by setting: the icon style is stored as JSON with its quotes, the flag as a
    // bare true, and the shortcut as plain text. A reader of the table has to know which form a
    // key uses.
    EXPECT_EQ(stored(dir, "caffeinateIconStyle"), "\"goldenChick\"");
    EXPECT_EQ(stored(dir, "launcherEnabled"), "true");
    EXPECT_EQ(stored(dir, "draw.selection"), "S");

    // A later start reads what was stored.
    auto again = testing::invoke_calls(dir.path(), {{"utility_settings", ""}}).answers();
    // The second run starts from the folder alone, so equality with the first answer shows that no
    // setting was kept only in memory.
    EXPECT_EQ(again[0]["ok"], settings);
}

// The first update sets clipboardSetupPrompted to false. The second names only capturePaused, yet
// the prompt flag comes back true: choosing a capture state counts as having answered the prompt.
TEST(UpdateSettings, ClipboardCaptureFlags) {
    TempDir dir;
    auto a = testing::invoke_calls(dir.path(),
                            {{"utility_update_settings", update({{"clipboardSetupPrompted", false}})},
                             {"utility_update_settings", update({{"capturePaused", false}})}}).answers();
    EXPECT_EQ(a[0]["ok"]["clipboardSetupPrompted"], false);
    EXPECT_EQ(a[1]["ok"]["capturePaused"], false);
    EXPECT_EQ(a[1]["ok"]["clipboardSetupPrompted"], true);
    // Neither update names launcherEnabled, but a successful update writes that flag with its
    // current value, here false.
    EXPECT_EQ(stored(dir, "launcherEnabled"), "false");
    EXPECT_EQ(stored(dir, "capturePaused"), "false");
}

// An array is read by position and null leaves a member unset. Index 0 reaches calendarTravelMode
// and index 3 appSort, so moving a member in the input type changes what such an array means.
TEST(UpdateSettings, ArrayFormInMemberOrder) {
    TempDir dir;
    auto a = testing::invoke_calls(dir.path(),
                            {{"utility_update_settings",
                              update(json::array({"driving", nullptr, nullptr, "alphabetical", json::object(), nullptr,
                                                  true, nullptr}))}}).answers();
    EXPECT_EQ(a[0]["ok"]["calendarTravelMode"], "driving");
    EXPECT_EQ(a[0]["ok"]["appSort"], "alphabetical");
    EXPECT_EQ(a[0]["ok"]["clipboardSetupPrompted"], true);
}

}  // namespace
}  // namespace kova_desktop::utility
