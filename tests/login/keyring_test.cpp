// Runs inside with-unlocked-keyring: a private D-Bus session with a real,
// unlocked gnome-keyring. The test that locks the keyring runs in a process
// (and keyring) of its own.

#include <gtest/gtest.h>

#include "core/build_settings.hpp"
#include "fakes/keyring/lock_collections.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "login/saved_session.hpp"
#include "native/keyring.hpp"

namespace kova_desktop::login {
namespace {

using testing::run_program;

std::string secret_tool_search() {
    auto run = run_program({"/usr/bin/secret-tool", "search", "service", build::kIdentifier, "account", "utility-session"});
    return run.out + run.err;
}

TEST(SessionKeyring, StoresReadsQuietlyAndDeletesTheSessionItem) {
    auto keyring = native::make_system_keyring();
    ASSERT_TRUE(store_saved_session(*keyring, "__Host-kova_session=first").ok());
    ASSERT_TRUE(store_saved_session(*keyring, "__Host-kova_session=second").ok());

    auto read = read_saved_session_quietly(*keyring);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_EQ(std::get<std::string>(read), "__Host-kova_session=second");

    std::string listed = secret_tool_search();
    EXPECT_NE(listed.find(std::string("attribute.service = ") + build::kIdentifier), std::string::npos) << listed;
    EXPECT_NE(listed.find("attribute.account = utility-session"), std::string::npos) << listed;
    // Storing twice replaced the secret: one item.
    EXPECT_EQ(listed.find("attribute.account", listed.find("attribute.account") + 1), std::string::npos) << listed;

    ASSERT_TRUE(delete_saved_session(*keyring).ok());
    EXPECT_TRUE(std::holds_alternative<native::KeyringMissing>(read_saved_session_quietly(*keyring)));
    EXPECT_TRUE(delete_saved_session(*keyring).ok()) << "deleting a missing item counts as success";
    EXPECT_EQ(secret_tool_search().find("utility-session"), std::string::npos);
}

TEST(SessionKeyring, ALockedCollectionReadsAsLockedWithoutAPrompt) {
    auto keyring = native::make_system_keyring();
    ASSERT_TRUE(store_saved_session(*keyring, "__Host-kova_session=kept").ok());
    ASSERT_EQ(testing::lock_all_collections(), "");
    auto locked = read_saved_session_quietly(*keyring);
    EXPECT_TRUE(std::holds_alternative<native::KeyringLocked>(locked))
        << locked.index() << (locked.index() == 3 ? std::get<native::KeyringFailure>(locked).detail : "");
    // The welcome view reports it without asking the service.
    testing::TempDir data;
    testing::FakeWorkspaceService service;
    auto run = testing::invoke(data.path(), {"welcome_session_status", "--", "utility_restore_session", "--",
                                         "utility_unlock_session", "--", "utility_session_status"},
                               service.environment());
    ASSERT_EQ(run.answers().size(), 4u) << run.err;
    EXPECT_EQ(run.answers()[0], nlohmann::json({{"ok", "locked"}}));
    EXPECT_EQ(run.answers()[1], nlohmann::json({{"ok", "locked"}}));
    // No one can answer an unlock prompt here: the unlock is refused.
    EXPECT_EQ(run.answers()[2],
              nlohmann::json({{"error", "The saved session could not be unlocked. Allow Kova in the macOS dialog or "
                                        "sign in with Chrome."}}));
    EXPECT_EQ(run.answers()[3], nlohmann::json({{"ok", false}}));
    EXPECT_TRUE(service.requests().empty());
    // The item is still there: the lock only hides its secret.
    EXPECT_NE(secret_tool_search().find("attribute.account = utility-session"), std::string::npos);
}

}  // namespace
}  // namespace kova_desktop::login
