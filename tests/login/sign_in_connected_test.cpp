// A finished sign-in with a window system: the session is stored, the
// launcher hides and the workspace window opens at the service's session
// page. The keyring is a double; the service is the fake.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "connection/session_memory.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "login/login_state.hpp"
#include "main/app.hpp"
#include "main/command_gate.hpp"
#include "main/command_context.hpp"

namespace kova_desktop::login {
namespace {

using Json = nlohmann::json;
using testing::FakeReply;

class RecordingWindows final : public WindowShell {
public:
    bool exists(std::string_view label) const override { return created.count(std::string(label)) != 0; }
    bool is_visible(std::string_view) const override { return false; }
    Status show(std::string_view) override { return {}; }
    Status hide(std::string_view label) override {
        hidden.push_back(std::string(label));
        return {};
    }
    Status focus(std::string_view) override { return {}; }
    Status close(std::string_view) override { return {}; }
    Status create(const WindowSpec& spec) override {
        created[spec.label] = spec.url;
        return {};
    }
    std::map<std::string, std::string> created;
    std::vector<std::string> hidden;
};

class SilentEvents final : public EventSink {
public:
    void emit_all(std::string_view event, const Json&) override { events.push_back(std::string(event)); }
    void emit_to(const std::vector<std::string>&, std::string_view, const Json&) override {}
    void send_channel(std::string_view, std::uint64_t, const Json&) override {}
    std::vector<std::string> events;
};

class StoringKeyring final : public native::Keyring {
public:
    native::KeyringRead read_quietly(std::string_view, std::string_view) override { return native::KeyringMissing{}; }
    native::KeyringRead read_with_prompt(std::string_view, std::string_view) override { return native::KeyringMissing{}; }
    native::KeyringWrite store(std::string_view, std::string_view, std::string_view, std::string_view secret) override {
        stored = std::string(secret);
        return std::monostate{};
    }
    native::KeyringWrite remove(std::string_view, std::string_view) override { return std::monostate{}; }
    std::string stored;
};

TEST(SignInConnected, StoresTheSessionAndOpensTheWorkspaceAtTheSessionPage) {
    testing::FakeWorkspaceService service;
    service.export_environment();
    service.on("POST", "/api/auth/desktop/start",
               FakeReply::json(200, Json{{"id", "f1"}, {"code", "123456"}, {"url", service.origin() + "/desktop-login"}}.dump()));
    service.on("POST", "/api/auth/desktop/poll",
               FakeReply::json(200, Json{{"url", service.origin() + "/api/auth/desktop/session?r=1"},
                                         {"native_url", service.origin() + "/api/auth/desktop/native-session?code=c"}}
                                        .dump()));
    FakeReply cookie = FakeReply::json(200, "{}");
    cookie.header("Set-Cookie", "__Host-kova_session=new; Secure");
    service.on("POST", "/api/auth/desktop/native-session", cookie);

    runtime::Runtime runtime;
    SilentEvents events;
    RecordingWindows windows;
    App app(runtime, AppPaths{}, events, windows);
    auto& memory = app.states().emplace<connection::SessionMemory>();
    auto keyring = std::make_unique<StoringKeyring>();
    auto* saved = keyring.get();
    memory.use_keyring(std::move(keyring));
    int stops = 0;
    memory.set_workspace_reply_stopper([&] { ++stops; });
    {
        auto slot = memory.cookie().lock();
        **slot = "__Host-kova_session=old";
    }
    app.states().emplace<LoginState>();

    auto call = [&](const char* name) {
        return call_and_wait(app, CommandCall{name, json::Payload{Json::object(), {}}, "main", nullptr});
    };
    CommandOutcome begun = call("begin_login");
    ASSERT_TRUE(begun.ok());
    CommandOutcome polled = call("poll_login");
    ASSERT_TRUE(polled.ok()) << polled.error().value;
    EXPECT_EQ(polled.json(), "connected");

    EXPECT_EQ(saved->stored, "__Host-kova_session=new");
    {
        auto slot = memory.cookie().lock();
        EXPECT_EQ(**slot, "__Host-kova_session=new");
    }
    EXPECT_EQ(stops, 1) << "a different session replaces the old one: workspace replies stop";
    EXPECT_EQ(events.events, std::vector<std::string>{"utility-session-changed"});
    EXPECT_EQ(windows.created["workspace"], service.origin() + "/api/auth/desktop/session?r=1");
    EXPECT_NE(std::find(windows.hidden.begin(), windows.hidden.end(), "launcher"), windows.hidden.end());
}

}  // namespace
}  // namespace kova_desktop::login
