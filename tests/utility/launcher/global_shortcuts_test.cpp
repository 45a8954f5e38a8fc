// Global shortcut registration, press dispatch and recording, against a
// hot-key service in memory.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fakes/hot_keys/fake_hot_keys.hpp"
#include "support/test_app.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/shortcuts/global_shortcuts.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {
namespace {

using namespace std::chrono_literals;
using testing::error_text;

// Tests how chords are bound to launcher pages, using a hot-key service in memory that logs its
// calls and can be told to refuse. Most tests apply a set of changes and then compare three views:
// the returned status, the registry in UtilityState with its errors and registered chords, and the
// chords the service holds. The recording tests go through the app's command, which releases the
// chords while a recording is open and binds them again on closing. Timers and work handed to the
// main thread run only when a test pumps the main queue, so waiting without pumping would see no
// progress.
class GlobalShortcutsTest : public ::testing::Test {
protected:
    // The tests rely on the launcher being enabled, so it is switched on before the first chord is
    // applied.
    void SetUp() override {
        ASSERT_TRUE(t.setup_status().ok());
        state().launcher_enabled = true;
    }
    UtilityState& state() { return *t.app().state<UtilityState>(); }
    GlobalShortcuts& shortcuts() { return *t.app().state<GlobalShortcuts>(); }
    testing::FakeHotKeys& keys() { return dynamic_cast<testing::FakeHotKeys&>(*t.app().platform().hot_keys); }
    // Takes just the pages to change; a page missing from the map keeps its chord, as the later
    // cases with Super+Space show.
    Status apply(std::map<LauncherPage, std::string> changes) { return shortcuts().register_shortcuts(t.app(), changes); }
    // Returns a copy made under the lock. Callers can therefore index it with [] for a page
    // without an error, which adds an empty entry to the copy and not to the registry.
    std::map<LauncherPage, std::string> errors() {
        auto registry = state().shortcuts.lock();
        return (*registry)->errors;
    }
    std::map<LauncherPage, Chord> registered() {
        auto registry = state().shortcuts.lock();
        return (*registry)->registered;
    }
    // Runs main-thread work until `done` holds or two seconds pass.
    bool pump_until(const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < until) {
            t.runtime().main().run_pending();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    testing::TestApp t;
};

// Chords are compared after parsing, so "super+space" clashes with "Super+Space". The error is
// stored for the root page too, although the call changed chat alone.
TEST_F(GlobalShortcutsTest, TwoPagesSharingAChordAreRefusedBeforeTheService) {
    ASSERT_TRUE(apply({{LauncherPage::root, "Super+Space"}}).ok());
    auto log_before = keys().log();
    Status shared = apply({{LauncherPage::chat, "super+space"}});
    EXPECT_EQ(shared.error().message, "Open launcher and Open AI Chat need different shortcuts.");
    EXPECT_EQ(errors()[LauncherPage::root], "Open launcher and Open AI Chat need different shortcuts.");
    // An unchanged log shows that the clash was found before any bind or release.
    EXPECT_EQ(keys().log(), log_before);
    EXPECT_EQ(apply({{LauncherPage::chat, "Super+Nope"}}).error().message,
              "Open AI Chat: Use a shortcut such as Super+Space or Super+Alt+Shift+D; leave empty to disable it");
}

// The failed change to Super+J leaves Super+Space bound, so the empty text has both a chord to
// release and an error to clear.
TEST_F(GlobalShortcutsTest, EmptyTextReleasesAndClearsThePagesError) {
    keys().hold_elsewhere("Super+J");
    ASSERT_TRUE(apply({{LauncherPage::root, "Super+Space"}}).ok());
    EXPECT_FALSE(apply({{LauncherPage::root, "Super+J"}}).ok());
    EXPECT_TRUE(errors().count(LauncherPage::root));
    ASSERT_TRUE(apply({{LauncherPage::root, ""}}).ok());
    EXPECT_TRUE(keys().bound().empty());
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(keys().used_from_one_thread());
}

TEST_F(GlobalShortcutsTest, AChordHeldElsewhereKeepsThePreviousOneWorking) {
    ASSERT_TRUE(apply({{LauncherPage::root, "Super+Space"}}).ok());
    keys().hold_elsewhere("Super+Shift+R");
    keys().hold_elsewhere("Super+Alt+K");
    struct Case {
        LauncherPage page;
        std::string chord;
        std::string sentence;
    };
    // The advice in the sentence depends on the page: a screenshot page names screenshot tools,
    // the launcher page names other launchers.
    const std::vector<Case> cases = {
        {LauncherPage::root, "Super+Alt+K",
         "Open launcher shortcut is unavailable. Release it in Spotlight, Raycast, or another app, or record another "
         "combination."},
        {LauncherPage::capturearea, "Super+Shift+R",
         "Capture & annotate area shortcut is unavailable. Release it in Shottr or another screenshot app, or record "
         "another combination."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply({{c.page, c.chord}}).error().message, c.sentence);
        EXPECT_EQ(errors()[c.page], c.sentence);
        // Holds in both rows: root keeps the chord it had, and the capture page, which had none,
        // gains none.
        EXPECT_EQ(keys().bound(), (std::set<std::string>{"Super+Space"}));
    }
    // Both changes in one call: the chord bound first is given back.
    EXPECT_FALSE(apply({{LauncherPage::textbox, "Super+Alt+B"}, {LauncherPage::capturearea, "Super+Shift+R"}}).ok());
    EXPECT_EQ(keys().bound(), (std::set<std::string>{"Super+Space"}));
    // The registry has to be rolled back along with the service; otherwise it would list a chord
    // that is no longer bound.
    EXPECT_EQ(registered().size(), 1u);
}

// One call moves root to Super+J and gives its old chord to chat. The changes must be judged
// together, since taken one by one the result could depend on their order.
TEST_F(GlobalShortcutsTest, AChordMovingToAnotherPageStaysBoundAndPressesReachTheNewPage) {
    ASSERT_TRUE(apply({{LauncherPage::root, "Super+Space"}}).ok());
    auto log_before = keys().log().size();
    ASSERT_TRUE(apply({{LauncherPage::root, "Super+J"}, {LauncherPage::chat, "Super+Space"}}).ok());
    // One new log entry means that Super+Space was neither released nor bound again; just its page
    // in the registry changed.
    EXPECT_EQ(keys().log().size(), log_before + 1);
    EXPECT_EQ(keys().log().back(), "bind Super+J");
    EXPECT_EQ(registered()[LauncherPage::chat], (Chord{kCommand, "Space"}));
}

TEST_F(GlobalShortcutsTest, AReleaseTheServiceRefusesIsReportedButTheChangeStands) {
    ASSERT_TRUE(apply({{LauncherPage::root, "Super+Space"}}).ok());
    keys().refuse_release("Super+Space");
    // The call still succeeds, because the new chord is bound. The failed release shows up in the
    // page's error text alone, so a caller that looks only at the status would miss it.
    ASSERT_TRUE(apply({{LauncherPage::root, "Super+J"}}).ok());
    EXPECT_EQ(errors()[LauncherPage::root],
              "Could not release the previous shortcut. Restart Kova to finish applying shortcuts.");
    EXPECT_EQ(registered()[LauncherPage::root], (Chord{kCommand, "J"}));
}

TEST_F(GlobalShortcutsTest, RecordingReleasesEveryChordAndClosingRegistersTheStoredOnes) {
    {
        auto db = state().store.lock();
        // Written to the store without being applied, so its chord among the bound ones at the end
        // shows that closing reads the stored settings.
        ASSERT_TRUE(write_setting(**db, "chatHotkey", "Super+Alt+I").ok());
    }
    ASSERT_TRUE(apply({{LauncherPage::root, "Super+Space"}}).ok());
    ASSERT_TRUE(t.call("utility_shortcut_recording", R"({"input":{"id":"a","active":true}})").ok());
    EXPECT_TRUE(keys().bound().empty());
    EXPECT_EQ(error_text(t.call("utility_shortcut_recording", R"({"input":{"id":"b","active":true}})")),
              "Finish recording in the other settings window first.");
    // Even the window that holds the recording cannot open it a second time.
    EXPECT_EQ(error_text(t.call("utility_shortcut_recording", R"({"input":{"id":"a","active":true}})")),
              "Finish recording in the other settings window first.");
    // Closing with an id that is not recording succeeds but changes nothing: the chords stay
    // released for recording a.
    EXPECT_TRUE(t.call("utility_shortcut_recording", R"({"input":{"id":"zzz","active":false}})").ok());
    EXPECT_TRUE(keys().bound().empty());
    // An empty id and one of 65 characters are both rejected, on closing as well as on opening.
    for (const std::string& id : std::vector<std::string>{"", std::string(65, 'x')})
        EXPECT_EQ(error_text(t.call("utility_shortcut_recording", R"({"input":{"id":")" + id + R"(","active":false}})")),
                  "Invalid recording request");
    EXPECT_EQ(error_text(t.call("utility_shortcut_recording", R"({"input":{"active":true}})")),
              "Invalid recording request");

    ASSERT_TRUE(t.call("utility_shortcut_recording", R"({"input":{"id":"a","active":false}})").ok());
    // Five chords come back although the test applied one and stored one; the other pages return
    // with their settings.
    EXPECT_EQ(keys().bound(), (std::set<std::string>{"Super+Space", "Super+Shift+R", "Super+Alt+B",
                                                     "Super+Alt+Shift+D", "Super+Alt+I"}));
}

// Each row: what happens after recording A opened; the limit is 300 ms here.
TEST_F(GlobalShortcutsTest, RecordingTimeOut) {
    shortcuts().set_recording_limit(300ms);
    struct Case {
        const char* name;
        std::vector<std::string> after_open;  // recording calls made at once: "close A", "open B"
        bool open_at_end;                      // whether a recording is still open after the limit
    };
    // In the last row a's limit of 300 ms is still running when b opens under 60 s. When it fires
    // it must recognise that a is gone and leave b alone.
    const std::vector<Case> cases = {
        {"never closed: the limit closes it", {}, false},
        {"closed early: the limit finds nothing", {"close a"}, false},
        {"a later recording survives the old limit", {"close a", "limit 60s", "open b"}, true},
    };
    for (const auto& c : cases) {
        {
            // Each row starts with no recording, whatever the row before it left behind.
            auto slot = state().recording.lock();
            (*slot)->reset();
        }
        ASSERT_TRUE(apply({{LauncherPage::root, "Super+Space"}}).ok());
        ASSERT_TRUE(t.call("utility_shortcut_recording", R"({"input":{"id":"a","active":true}})").ok()) << c.name;
        for (const auto& step : c.after_open) {
            // Handled first because the code below reads the last character of a step as the
            // recording id.
            if (step == "limit 60s") {
                shortcuts().set_recording_limit(60s);
                continue;
            }
            bool open = step.starts_with("open");
            std::string id = step.substr(step.size() - 1);
            std::string payload = R"({"input":{"id":")" + id + R"(","active":)" + (open ? "true" : "false") + "}}";
            ASSERT_TRUE(t.call("utility_shortcut_recording", payload).ok()) << c.name << " " << step;
        }
        auto open = [&] {
            auto slot = state().recording.lock();
            return (*slot)->has_value();
        };
        // Past the limit with a generous margin for a loaded machine.
        pump_until([&] { return false; });
        EXPECT_EQ(open(), c.open_at_end) << c.name;
        // While a recording is open its chords are released, so the count is 0 exactly when one is
        // expected to be open.
        EXPECT_EQ(keys().bound().count("Super+Space"), c.open_at_end ? 0u : 1u) << c.name;
        // Closes b, so the next use of the app does not meet an open recording.
        if (c.open_at_end) {
            ASSERT_TRUE(t.call("utility_shortcut_recording", R"({"input":{"id":"b","active":false}})").ok());
        }
        shortcuts().set_recording_limit(300ms);
    }
}


// A change applied from a worker while the main thread keeps reading the
// settings (which read the registry too): neither waits for the other, and
// no chord is refused for want of the main thread.
TEST_F(GlobalShortcutsTest, AChangeFromAWorkerAndTheSettingsReadNeverWaitOnEachOther) {
    std::atomic<bool> finished = false;
    Status applied;
    std::thread worker([&] {
        // Round 0 applies Super+J and round 19 Super+Space, which is why the last check expects
        // Space. The loop stops at the first failure and keeps its status.
        for (int round = 0; round < 20 && applied.ok(); ++round)
            applied = apply({{LauncherPage::root, round % 2 ? "Super+Space" : "Super+J"}});
        finished = true;
        t.runtime().main().wake();
    });
    int reads = 0;
    auto limit = std::chrono::steady_clock::now() + 120s;
    // applied belongs to the worker until join(), so the loop looks at the atomic flag alone.
    while (!finished && std::chrono::steady_clock::now() < limit) {
        EXPECT_TRUE(t.call("utility_settings").ok());
        ++reads;
        // Work that the worker hands to the main thread runs here; without it the worker's changes
        // could not finish.
        t.runtime().main().run_pending();
    }
    worker.join();
    EXPECT_TRUE(applied.ok()) << applied.error().message;
    // Guards against a run in which the worker was done before a single read took place.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(registered()[LauncherPage::root], (Chord{kCommand, "Space"}));
    // The changes came from the worker, yet the service must have been called from one thread
    // throughout.
    EXPECT_TRUE(keys().used_from_one_thread());
}

}  // namespace
}  // namespace kova_desktop::utility
