// The saved-session commands through kova-invoke, against the real keyring.

#include <gtest/gtest.h>

#include "core/build_settings.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "login/saved_session.hpp"

namespace kova_desktop::login {
namespace {

using testing::invoke;
using testing::run_program;
using Json = nlohmann::json;

// The system keyring outlives both a test and the kova-invoke process, so every test here starts
// by deleting the saved session.
class SessionCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        auto keyring = native::make_system_keyring();
        ASSERT_TRUE(delete_saved_session(*keyring).ok());
    }
    testing::TempDir folder_;
    // This is initialised from folder_, which therefore has to be declared first.
    const std::filesystem::path& data_ = folder_.path();
};

TEST_F(SessionCommands, RestoreStatusAndSignOut) {
    // "--" separates the calls of one run. Calls in a run share the app's memory, while separate
    // runs share only what the keyring and the data folder keep.
    auto missing = invoke(data_, {"utility_restore_session", "--", "utility_restore_session", "--",
                                  "utility_session_status"});
    ASSERT_EQ(missing.answers().size(), 3u) << missing.err;
    EXPECT_EQ(missing.answers()[0], Json({{"ok", "missing"}}));
    EXPECT_EQ(missing.answers()[1], Json({{"ok", "missing"}})) << "absence is not remembered";
    EXPECT_EQ(missing.answers()[2], Json({{"ok", false}}));

    auto keyring = native::make_system_keyring();
    ASSERT_TRUE(store_saved_session(*keyring, "__Host-kova_session=saved").ok());
    // The order matters: the restore loads the session into memory, which is why the unlock has
    // nothing to read or announce, and the sign-out then clears it for the last status.
    auto ready = invoke(data_, {"utility_restore_session", "--", "utility_session_status", "--",
                                "utility_unlock_session", "--", "utility_sign_out", "--", "utility_session_status"});
    auto answers = ready.answers();
    ASSERT_EQ(answers.size(), 5u) << ready.err;
    EXPECT_EQ(answers[0], Json({{"ok", "ready"}}));
    EXPECT_EQ(answers[1], Json({{"ok", true}}));
    EXPECT_EQ(answers[2], Json({{"ok", nullptr}}));
    EXPECT_EQ(answers[3], Json({{"ok", nullptr}}));
    EXPECT_EQ(answers[4], Json({{"ok", false}}));
    // Only the sign-out announces a change; the unlock found the session in memory.
    EXPECT_EQ(ready.events_named("utility-session-changed"), 1);
    // The test process looks at the keyring itself, which shows that the sign-out deleted the
    // stored copy and not just the one in memory.
    EXPECT_TRUE(std::holds_alternative<native::KeyringMissing>(read_saved_session_quietly(*keyring)));

    // Nothing is stored by now, so both sign-outs delete nothing; each still succeeds and
    // announces, which gives two events.
    auto twice = invoke(data_, {"utility_sign_out", "--", "utility_sign_out"});
    ASSERT_EQ(twice.answers().size(), 2u);
    EXPECT_EQ(twice.answers()[1], Json({{"ok", nullptr}}));
    EXPECT_EQ(twice.events_named("utility-session-changed"), 2);
}

TEST_F(SessionCommands, UnlockReadsTheSavedSessionAndAnnouncesIt) {
    auto keyring = native::make_system_keyring();
    auto none = invoke(data_, {"utility_unlock_session"});
    EXPECT_EQ(none.last(), Json({{"error", "No saved Kova session was found. Use Sign in with Chrome to connect."}}));

    ASSERT_TRUE(store_saved_session(*keyring, "__Host-kova_session=unlocked").ok());
    // A new run starts with no session in memory, so this unlock must read the keyring. That is
    // why it announces a change, unlike the unlock after a restore.
    auto run = invoke(data_, {"utility_unlock_session", "--", "utility_session_status"});
    ASSERT_EQ(run.answers().size(), 2u) << run.err;
    EXPECT_EQ(run.answers()[0], Json({{"ok", nullptr}}));
    EXPECT_EQ(run.answers()[1], Json({{"ok", true}}));
    EXPECT_EQ(run.events_named("utility-session-changed"), 1);
    ASSERT_TRUE(delete_saved_session(*keyring).ok());
}

TEST_F(SessionCommands, WelcomeStatusAsksTheServiceOnlyWithASession) {
    testing::FakeWorkspaceService service;
    auto env = service.environment();
    auto missing = invoke(data_, {"welcome_session_status"}, env);
    EXPECT_EQ(missing.last(), Json({{"ok", "missing"}})) << missing.err;
    // The answer "missing" comes from the keyring alone; the service is not contacted.
    EXPECT_TRUE(service.requests().empty());

    auto keyring = native::make_system_keyring();
    ASSERT_TRUE(store_saved_session(*keyring, "__Host-kova_session=w").ok());
    const std::string path = "/api/desktop-ai/workspaces";
    // The three replies are used up in order, one for each status call: 200 gives "connected", 401
    // gives "expired" whatever its message says, and 403 passes the service's message on as the
    // error.
    service.then("GET", path, testing::FakeReply::json(200, R"([{"id":"acme"}])"));
    service.then("GET", path, testing::FakeReply::json(401, R"({"message":"ignored"})"));
    service.then("GET", path, testing::FakeReply::json(403, R"({"message":"This workspace is closed"})"));
    auto run = invoke(data_, {"welcome_session_status", "--", "welcome_session_status", "--", "welcome_session_status"}, env);
    auto answers = run.answers();
    ASSERT_EQ(answers.size(), 3u) << run.err;
    EXPECT_EQ(answers[0], Json({{"ok", "connected"}}));
    EXPECT_EQ(answers[1], Json({{"ok", "expired"}}));
    EXPECT_EQ(answers[2], Json({{"error", "This workspace is closed"}}));
    auto seen = service.requests_to(path);
    ASSERT_EQ(seen.size(), 3u);
    // The status call restored the session from the keyring by itself, as no restore command ran
    // before it.
    EXPECT_EQ(seen[0].cookie, "__Host-kova_session=w");
    EXPECT_EQ(seen[0].origin, service.origin());
    ASSERT_TRUE(delete_saved_session(*keyring).ok());
}

TEST_F(SessionCommands, WithoutASecretServiceTheCommandsAnswerTheirSentences) {
    // The bus address leads to no socket, so the Secret Service cannot be reached. The commands
    // must report this as a failure and not as "missing", which is reserved for a keyring that
    // answers.
    std::vector<std::string> no_bus = {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", "DISPLAY="};
    auto run = invoke(data_, {"utility_restore_session", "--", "utility_unlock_session", "--", "utility_sign_out", "--",
                              "welcome_session_status"},
                      no_bus);
    auto answers = run.answers();
    ASSERT_EQ(answers.size(), 4u) << run.err;
    EXPECT_EQ(answers[0], Json({{"error", "Could not read the saved session. Check your login Keychain and retry."}}));
    EXPECT_EQ(answers[1],
              Json({{"error",
                     "The saved session could not be unlocked. Allow Kova in the macOS dialog or sign in with Chrome."}}));
    EXPECT_EQ(answers[2], Json({{"error", "Could not remove the saved Kova session from the Keychain"}}));
    EXPECT_EQ(answers[3], Json({{"error", "Could not read the saved session. Check your login Keychain and retry."}}));
    // The sign-out failed, so it announces nothing, whereas a sign-out that finds nothing to
    // delete does announce.
    EXPECT_EQ(run.events_named("utility-session-changed"), 0);
}

}  // namespace
}  // namespace kova_desktop::login
