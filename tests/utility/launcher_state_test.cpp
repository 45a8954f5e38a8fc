// The launcher gate and the welcome tour query on a set-up application.

#include <gtest/gtest.h>

#include "support/test_platform.hpp"
#include "main/startup.hpp"
#include "utility/clipboard/history.hpp"
#include "utility/launcher_surface.hpp"
#include "utility/settings/launcher_settings.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/utility_state.hpp"
#include "utility/welcome/welcome_tour.hpp"
#include "utility_test_support.hpp"
#include "support/null_events.hpp"

namespace kova_desktop::utility {
namespace {

// Sets up a headless application over temporary data and config folders, then calls the utility
// functions directly and compares their answers. The tests reach into the UtilityState that the
// application owns, through a borrowed pointer, to switch the launcher on, write settings or
// poison locks. SetUp has to succeed first, because the tests dereference both app and state
// without checking. What one test changes does not reach the next, since the framework builds a
// new fixture for every test.
class LauncherState : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<App>(runtime, AppPaths{dir.path() / "data", dir.path() / "config"}, events, windows,
                                    testing::test_platform());
        ASSERT_TRUE(setup_headless(*app).ok());
        state = app->state<UtilityState>();
        ASSERT_NE(state, nullptr);
    }
    // The application watcher's first scan runs on the blocking pool and
    // reads the states; it must be done before the application goes.
    void TearDown() override { runtime.blocking().wait_idle(); }

    // Members are destroyed in reverse order, so the application goes before the windows, events,
    // runtime and folder it was built with. Moving app above them would turn that round.
    TempDir dir;
    runtime::Runtime runtime;
    testing::NullEvents events;
    HeadlessWindows windows;
    std::unique_ptr<App> app;
    UtilityState* state = nullptr;
};

TEST_F(LauncherState, SurfaceGateLooksAtTheLabelFirst) {
    const std::string refused = "Open AI in the launcher to use this feature.";
    EXPECT_EQ(require_launcher_surface(*app, "chat").error().message, refused);  // launcher off
    state->launcher_enabled = true;
    EXPECT_TRUE(require_launcher_surface(*app, "launcher").ok());
    EXPECT_TRUE(require_launcher_surface(*app, "chat").ok());
    // The match is exact: a capital letter, a trailing space or an empty label is refused even
    // with the launcher on.
    for (const char* label : {"main", "Launcher", "chat ", "screenshot-1", ""})
        EXPECT_EQ(require_launcher_surface(*app, label).error().message, refused) << label;
}

TEST_F(LauncherState, WelcomeTourIsPendingForStepsZeroToTwo) {
    // Nothing is stored yet, and a missing step counts as not pending, unlike a stored 0.
    EXPECT_FALSE(welcome_tour_pending(*app));
    for (auto [step, pending] : std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, true}, {3, false}}) {
        {
            auto db = state->store.lock();
            ASSERT_TRUE(set_welcome_tour_step(**db, static_cast<std::uint64_t>(step)).ok());
        }
        EXPECT_EQ(welcome_tour_pending(*app), pending) << step;
    }
    {
        auto db = state->store.lock();
        // A step that is not a number also reads as not pending, not as step 0.
        ASSERT_TRUE(write_setting(**db, "welcomeTourStep", "one").ok());
    }
    EXPECT_FALSE(welcome_tour_pending(*app));
}

TEST_F(LauncherState, StartsWithTheLearningSessionAndDefaults) {
    auto session = state->learning_session.lock();
    ASSERT_TRUE(session.ok());
    EXPECT_EQ((*session)->size(), 32u);
    EXPECT_EQ((*session)->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(state->launcher_enabled);
    EXPECT_TRUE(state->capture_paused);
    EXPECT_EQ(state->last_change_count, -1);
    EXPECT_EQ(state->clipboard_folder, dir.path() / "data" / "utilities" / "clipboard");
}

TEST_F(LauncherState, UnusableLocksAnswerTheirNames) {
    UpdateSettings change;
    change.app_sort = "alphabetical";
    // Poisoned locks stay poisoned, so each later message names the first bad lock reached:
    // load_settings meets the store before the shortcuts, and the shortcuts before caffeinate.
    state->caffeinate.poison();
    EXPECT_EQ(load_settings(*app).error().message, "Caffeinate lock");
    EXPECT_EQ(update_settings(*app, change).error().message, "Caffeinate lock");
    state->shortcuts.poison();
    EXPECT_EQ(load_settings(*app).error().message, "Shortcut lock");
    state->store.poison();
    EXPECT_EQ(load_settings(*app).error().message, "Utility storage lock");
    // The same poisoned store is reported under another name here than by load_settings.
    EXPECT_EQ(update_settings(*app, change).error().message, "Settings lock");
    EXPECT_EQ(clear_clipboard_history(*app).error().message, "Utility storage lock");
    EXPECT_FALSE(welcome_tour_pending(*app));
    // A refused sort order is answered before any lock is taken.
    change.app_sort = "size";
    EXPECT_EQ(update_settings(*app, change).error().message, "Unknown app sort order");
}

}  // namespace
}  // namespace kova_desktop::utility
