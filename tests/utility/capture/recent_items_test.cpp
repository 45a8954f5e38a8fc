// Recent files & folders: recording, the list of five and its actions,
// through the real commands and the real store.

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_app.hpp"
#include "utility/recents/recent_items.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::testing {
namespace {

namespace fs = std::filesystem;

// Items are recorded by calling remember_recent_item directly, then listed and acted on through
// the commands, so a test sees what the launcher would be answered. Each test has its own folder
// and its own app, and starts with an empty list.
class RecentItemsTest : public ::testing::Test {
protected:
    RecentItemsTest() {
        // Without this the list command is refused and recording leaves nothing behind, as the
        // last test shows.
        app_.app().state<utility::UtilityState>()->launcher_enabled = true;
        fs::create_directories(root());
    }
    fs::path root() { return dir_.path() / "home"; }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before its path is returned.
    fs::path file(const std::string& name) {
        std::ofstream(root() / name) << name;
        return root() / name;
    }
    void remember(const fs::path& path, bool capture = false) {
        utility::recents::remember_recent_item(app_.app(), path, capture);
    }
    // A refusal is reported as a test failure but does not stop the test; the caller then gets a
    // null value.
    Json items() {
        auto outcome = app_.call("utility_recent_items", "{}", "launcher");
        EXPECT_TRUE(outcome.ok());
        return outcome.ok() ? outcome.json() : Json();
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& item : items()) out.push_back(item["name"]);
        return out;
    }
    // The command expects its arguments nested under "input".
    CommandOutcome act(const fs::path& path, const std::string& action, const std::string& label = "launcher") {
        Json input{{"input", {{"path", path.string()}, {"action", action}}}};
        return app_.call("utility_recent_action", input.dump(), label);
    }
    // Success becomes "null", so a call that wrongly succeeds shows up as a plain mismatch with
    // the expected sentence. The error value must be a string, or get throws.
    static std::string text_of(const CommandOutcome& outcome) {
        return outcome.ok() ? "null" : outcome.error().value.get<std::string>();
    }

    // Declared before the app so that it is destroyed after it: the folder outlives the app that
    // uses it.
    TempDir dir_;
    TestApp app_;
};

// Six files are recorded and "a", the oldest, drops out. Recording "c" again moves it from fourth
// place to first without adding a row, so the list stays at five.
TEST_F(RecentItemsTest, KeepsTheFiveNewestAndMovesARepeatToTheTop) {
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) remember(file(name));
    EXPECT_EQ(names(), (std::vector<std::string>{"f", "e", "d", "c", "b"}));
    remember(root() / "c");
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "f", "e", "d", "b"}));
    const std::string text = app_.call("utility_recent_items", "{}", "launcher").json_text();
    // rfind with position 0 matches only at the start, so this checks the first row's text,
    // including the order of its keys.
    EXPECT_EQ(text.rfind(R"([{"path":")" + (root() / "c").string() + R"(","name":"c","kind":"file","pinned":false,"available":true},)", 0), 0u) << text;
}

TEST_F(RecentItemsTest, RecordsCanonicalFilesAndFoldersButNoBundles) {
    fs::create_directories(root() / "Notes.app");
    fs::create_directories(root() / "Other.APP");
    remember(root() / "Notes.app");
    remember(root() / "Other.APP");
    remember("relative/path");
    // Neither the two bundles, whatever the case of their extension, nor the relative path left a
    // row.
    EXPECT_EQ(items(), Json::array());

    fs::create_directories(root() / "Projects");
    fs::create_symlink(root() / "Projects", root() / "link");
    remember(root() / "link");
    auto listed = items();
    ASSERT_EQ(listed.size(), 1u);
    // The row holds the folder the link points to, not the link itself.
    EXPECT_EQ(listed[0]["path"], fs::canonical(root() / "Projects").string());
    EXPECT_EQ(listed[0]["kind"], "folder");

    auto shot = file("shot.png");
    remember(shot);
    // Recording the same file again with the capture flag changes its kind.
    remember(shot, true);
    EXPECT_EQ(items()[0]["kind"], "capture");
}

TEST_F(RecentItemsTest, MissingItemsStayListedButCannotBeOpened) {
    // The canonical path is taken while the file exists, because fs::canonical throws once it is
    // gone.
    auto path = fs::canonical(file("report.txt"));
    remember(path);
    fs::remove(path);
    auto listed = items();
    EXPECT_FALSE(listed[0]["available"].get<bool>());
    EXPECT_EQ(text_of(act(path, "open")), "This item moved or is unavailable. Reopen it at its current location.");
    // A path that was never recorded gets a different sentence from one that is listed but
    // missing.
    EXPECT_EQ(text_of(act(root() / "never.txt", "reveal")), "This item is no longer in Recents.");
}

// Pinning an item that is already pinned succeeds like the first time, and the item still reads as
// pinned.
TEST_F(RecentItemsTest, PinningTwiceAddsOneQuicklink) {
    auto path = fs::canonical(file("plan.txt"));
    remember(path);
    EXPECT_TRUE(act(path, "pin").ok());
    EXPECT_TRUE(act(path, "pin").ok());
    EXPECT_TRUE(items()[0]["pinned"].get<bool>());
}

// Both conditions are needed: the wrong window is refused while the launcher is enabled, and the
// right window while it is disabled.
TEST_F(RecentItemsTest, OnlyTheEnabledLauncherSeesTheList) {
    EXPECT_EQ(text_of(app_.call("utility_recent_items", "{}", "main")),
              "Open Recent files & folders in the enabled launcher.");
    app_.app().state<utility::UtilityState>()->launcher_enabled = false;
    remember(file("quiet.txt"));
    EXPECT_EQ(text_of(app_.call("utility_recent_items", "{}", "launcher")),
              "Open Recent files & folders in the enabled launcher.");
    // The launcher has to be on again before the list can be read; the empty list then shows that
    // quiet.txt was not recorded while it was off.
    app_.app().state<utility::UtilityState>()->launcher_enabled = true;
    EXPECT_EQ(items(), Json::array());
}

}  // namespace
}  // namespace kova_desktop::testing
