// A finished sign-in with a window system: the session is stored, the
// launcher hides and the workspace window opens at the service's session
// page. The keyring is a double; the service is the fake.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "fakes/keyring/keyring_double.hpp"
#include "fakes/windows/recording_windows.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "login/login_state.hpp"
#include "main/app.hpp"
#include "main/command_gate.hpp"
#include "main/command_context.hpp"
#include "support/recording_events.hpp"
#include "support/test_platform.hpp"

namespace kova_desktop::login {
namespace {

using Json = nlohmann::json;
using testing::FakeReply;

// Runs the commands inside the test process, so the window double can record what a finished
// sign-in opens and hides.
TEST(SignInConnected, StoresTheSessionAndOpensTheWorkspaceAtTheSessionPage) {
    testing::FakeWorkspaceService service;
    // The app runs in this process, so the fake's settings go into the process's own environment
    // instead of being handed to a child.
    service.export_environment();
    service.on("POST", "/api/auth/desktop/start",
               FakeReply::json(200, Json{{"id", "f1"}, {"code", "123456"}, {"url", service.origin() + "/desktop-login"}}.dump()));
    // The answer carries two addresses: url is the page for the workspace window, and native_url
    // is where the app exchanges the code for the session cookie.
    service.on("POST", "/api/auth/desktop/poll",
               FakeReply::json(200, Json{{"url", service.origin() + "/api/auth/desktop/session?r=1"},
                                         {"native_url", service.origin() + "/api/auth/desktop/native-session?code=c"}}
                                        .dump()));
    FakeReply cookie = FakeReply::json(200, "{}");
    // Only the part before the semicolon is the session, so "__Host-kova_session=new" is what must
    // be stored.
    cookie.header("Set-Cookie", "__Host-kova_session=new; Secure");
    service.on("POST", "/api/auth/desktop/native-session", cookie);

    runtime::Runtime runtime;
    testing::RecordingEvents events;
    testing::RecordingWindows windows;
    App app(runtime, AppPaths{}, events, windows, testing::test_platform());
    auto keyring = std::make_shared<testing::KeyringDouble>();
    auto* saved = keyring.get();
    auto& memory = app.states().emplace<connection::SessionMemory>(keyring);
    int stops = 0;
    memory.set_workspace_reply_stopper([&] { ++stops; });
    {
        // The block releases the slot before the commands run, because the sign-in has to write
        // its new cookie into the same slot.
        auto slot = memory.cookie().lock();
        **slot = "__Host-kova_session=old";
    }
    app.states().emplace<LoginState>(app.platform().browser);

    // Each command gets an empty object as its arguments and "main" as the calling window.
    auto call = [&](const char* name) {
        return call_and_wait(app, CommandCall{name, json::Payload{Json::object(), {}}, "main", nullptr});
    };
    CommandOutcome begun = call("begin_login");
    ASSERT_TRUE(begun.ok());
    CommandOutcome polled = call("poll_login");
    ASSERT_TRUE(polled.ok()) << polled.error().value;
    EXPECT_EQ(polled.json(), "connected");

    EXPECT_EQ(saved->stored(), "__Host-kova_session=new");
    {
        auto slot = memory.cookie().lock();
        EXPECT_EQ(**slot, "__Host-kova_session=new");
    }
    EXPECT_EQ(stops, 1) << "a different session replaces the old one: workspace replies stop";
    auto delivered = events.all();
    // This counts events of every name, so the sign-in may send nothing besides the session
    // change.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].name, "utility-session-changed");
    // The window opens at the poll's url with its query untouched.
    EXPECT_EQ(windows.created["workspace"], service.origin() + "/api/auth/desktop/session?r=1");
    EXPECT_NE(std::find(windows.hidden.begin(), windows.hidden.end(), "launcher"), windows.hidden.end());
}

}  // namespace
}  // namespace kova_desktop::login
