// The saved-session steps with a keyring double: what moves between the
// keyring, memory and the windows, and the launch restore's time limit.

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "fakes/keyring/keyring_double.hpp"
#include "login/saved_session.hpp"
#include "main/app.hpp"
#include "support/recording_events.hpp"
#include "support/test_platform.hpp"

namespace kova_desktop::login {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Each test gets its own app whose keyring is a double, so a test scripts the keyring through
// keyring_ and then sees the result in memory, in the events and in the stop count.
class SavedSession : public ::testing::Test {
protected:
    SavedSession() : app_(runtime_, AppPaths{}, events_, windows_, testing::test_platform()) {
        auto keyring = std::make_shared<testing::KeyringDouble>();
        // The local shared pointer ends with this constructor, so keyring_ owns nothing and is
        // valid only while the app's state keeps the double alive.
        keyring_ = keyring.get();
        auto& memory = app_.states().emplace<connection::SessionMemory>(keyring);
        memory.set_workspace_reply_stopper([this] { ++stops_; });
    }
    connection::SessionMemory& memory() { return *app_.state<connection::SessionMemory>(); }
    int changes() const { return static_cast<int>(events_.named("utility-session-changed").size()); }
    std::optional<std::string> cookie() {
        auto slot = memory().cookie().lock();
        return **slot;
    }

    // The runtime, events and windows are declared before app_ because its constructor takes them;
    // they are also destroyed after it.
    runtime::Runtime runtime_;
    testing::RecordingEvents events_;
    HeadlessWindows windows_;
    App app_;
    testing::KeyringDouble* keyring_ = nullptr;
    std::atomic<int> stops_{0};
};

TEST_F(SavedSession, RestoreAnswersFromMemoryOrTheKeyring) {
    EXPECT_EQ(*restore_saved_session(app_), "missing");
    keyring_->quiet = native::KeyringLocked{};
    EXPECT_EQ(*restore_saved_session(app_), "locked");
    keyring_->quiet = native::KeyringFailure{"bus gone"};
    EXPECT_EQ(restore_saved_session(app_).error().message,
              "Could not read the saved session. Check your login Keychain and retry.");
    keyring_->quiet = std::string("__Host-kova_session=k");
    EXPECT_EQ(*restore_saved_session(app_), "ready");
    EXPECT_EQ(cookie(), "__Host-kova_session=k");
    int reads = keyring_->reads;
    EXPECT_EQ(*restore_saved_session(app_), "ready");
    EXPECT_EQ(keyring_->reads, reads) << "a session in memory needs no keyring read";
    EXPECT_EQ(changes(), 0) << "a restore announces nothing";
}

TEST_F(SavedSession, SignOutStopsWorkspaceRepliesOnlyWhenASessionWasInMemory) {
    ASSERT_TRUE(forget_saved_session(app_).ok());
    // With nothing in memory there are no replies to stop, yet the sign-out still announces a
    // change.
    EXPECT_EQ(stops_, 0);
    EXPECT_EQ(changes(), 1);

    keyring_->quiet = std::string("__Host-kova_session=k");
    ASSERT_EQ(*restore_saved_session(app_), "ready");
    keyring_->removal = native::KeyringFailure{"denied"};
    EXPECT_EQ(forget_saved_session(app_).error().message, "Could not remove the saved Kova session from the Keychain");
    EXPECT_EQ(cookie(), "__Host-kova_session=k") << "a failed deletion leaves the session";
    // The count stays at 1 from the first sign-out: a failed deletion announces nothing.
    EXPECT_EQ(changes(), 1);

    keyring_->removal = std::monostate{};
    ASSERT_TRUE(forget_saved_session(app_).ok());
    EXPECT_EQ(cookie(), std::nullopt);
    EXPECT_EQ(stops_, 1);
    EXPECT_EQ(changes(), 2);
}

TEST_F(SavedSession, UnlockWhileAnotherUnlockWaitsIsRefused) {
    // Setting the flag by hand stands for an unlock under way, so no second thread is needed.
    memory().unlocking() = true;
    EXPECT_EQ(unlock_saved_session(app_).error().message,
              "The saved session is already being unlocked. Check the macOS dialog.");
}

TEST_F(SavedSession, LaunchRestoreGivesUpAtItsLimitAndDropsTheLateAnswer) {
    keyring_->quiet = std::string("__Host-kova_session=late");
    // The read takes 600 ms against a limit of 100 ms, so the restore has to answer while the read
    // is still running.
    keyring_->delay = 600ms;
    auto answer = restore_session_at_launch(app_, 100ms);
    EXPECT_FALSE(answer.ok());
    // Without this wait the cookie could be empty merely because the read had not finished yet.
    runtime_.blocking().wait_idle();
    EXPECT_EQ(cookie(), std::nullopt) << "the late read is thrown away";
    // The work lock is free again.
    keyring_->delay = 0ms;
    // The keyring still holds the same session, so "ready" shows that only the delay made the
    // first attempt fail.
    EXPECT_EQ(*restore_session_at_launch(app_, 1s), "ready");
}

}  // namespace
}  // namespace kova_desktop::login
