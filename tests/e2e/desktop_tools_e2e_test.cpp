// Desktop tools end to end: the real program, the real desktop helper and a
// GTK window of another application on Xvfb, against the fake workspace
// service. The user picks the window in the chat window's chooser, the
// service asks to read it and then to change its entry; the change waits
// for the user's approval, and the reply goes on with the fresh look.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent_desktop/helper_process.hpp"
#include "desktop_session.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "login/saved_session.hpp"
#include "native/keyring.hpp"
#include "shared_display.hpp"

namespace kova_e2e {
namespace {

using kova_desktop::testing::FakeReply;
using kova_desktop::testing::FakeWorkspaceService;
using kova_desktop::testing::RecordedRequest;

const char kAccounts[] = R"([{"id":"acct","email":"ann@example.com","model":"fast","modelLabel":"Fast model",
  "models":[{"id":"fast","label":"Fast model"}]}])";
const std::string kFixtureTitle = "Groceries";
const std::string kFixtureApp = "Agent-desktop-fixture";

std::string sse(const Json& event) { return "data: " + event.dump() + "\n\n"; }

FakeReply tool_call(const std::string& id, const std::string& name, const Json& arguments, bool start = false) {
    std::string body;
    if (start) body += sse({{"type", "start"}, {"conversationId", "conv-desk"}});
    body += sse({{"type", "delta"}, {"text", start ? "Let me look at your list. " : ""}});
    body += sse({{"type", "tool_call"}, {"call", {{"id", id}, {"name", name}, {"arguments", arguments}}}});
    return FakeReply::events({body});
}

// The reference of the element named `name` in a snapshot result.
std::string ref_named(const Json& snapshot, const std::string& name) {
    if (!snapshot.contains("elements")) return "";
    for (const auto& element : snapshot["elements"])
        if (element.value("name", "") == name && element.contains("ref")) return element["ref"];
    return "";
}

// The address of the session's accessibility bus, as its launcher tells it.
std::string accessibility_bus_address(const std::map<std::string, std::string>& env) {
    Child asked = spawn({"/usr/bin/dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
                         "org.a11y.Bus.GetAddress"},
                        env, true);
    std::string out;
    char chunk[512];
    pollfd p{asked.out, POLLIN, 0};
    while (::poll(&p, 1, 10000) == 1) {
        auto n = ::read(asked.out, chunk, sizeof chunk);
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    stop(asked);
    auto first = out.find_first_not_of(" \t\n");
    auto last = out.find_last_not_of(" \t\n");
    return first == std::string::npos ? "" : out.substr(first, last - first + 1);
}

class DesktopToolsE2E : public SharedDisplayTest {
protected:
    void TearDown() override {
        if (fixture_.pid > 0) {
            terminate_group(fixture_);
            stop(fixture_);
        }
    }

    // Lines the fixture printed so far (what happened to its controls).
    std::vector<std::string> fixture_lines() {
        char chunk[4096];
        pollfd p{fixture_.out, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            auto n = ::read(fixture_.out, chunk, sizeof chunk);
            if (n <= 0) break;
            fixture_output_.append(chunk, static_cast<std::size_t>(n));
        }
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (auto end = fixture_output_.find('\n'); end != std::string::npos; end = fixture_output_.find('\n', start)) {
            lines.push_back(fixture_output_.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    bool fixture_said(const std::string& line) {
        auto lines = fixture_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Enables the launcher, signs in and opens the chat window on the
    // conversation of these tests, with its composer ready.
    static ::testing::AssertionResult open_chat(DesktopSession& session, FakeWorkspaceService& service) {
        if (!session.wait_until([&] {
                return visible(session, "main") && own_page_loaded(session, "main");
            }, 30s))
            return ::testing::AssertionFailure() << "the main window did not load";
        if (call_command(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})")[0] != 200)
            return ::testing::AssertionFailure() << "the launcher was not enabled";
        if (call_command(session, "main", "utility_restore_session") != Json::parse(R"([200, "ready"])"))
            return ::testing::AssertionFailure() << "the saved session was not restored";
        if (call_command(session, "main", "utility_show_chat", R"({"input": {"conversationId": "conv-desk"}})")[0] != 200)
            return ::testing::AssertionFailure() << "the chat window was not shown";
        if (!session.wait_until([&] {
                return visible(session, "chat") && !service.requests_to("/api/desktop-ai/conversations/conv-desk").empty() &&
                       session.eval("chat", "return Boolean(document.querySelector('textarea[aria-label=\"Chat message\"]'))") == true;
            }, 30s))
            return ::testing::AssertionFailure() << session.eval("chat", "return document.body.innerText");
        return ::testing::AssertionSuccess();
    }

    Child fixture_;
    std::string fixture_output_;
};

TEST_F(DesktopToolsE2E, AnApprovedActionChangesTheOtherWindowAndTheReplyGoesOn) {
    std::map<std::string, std::string> bus_env = {{"DISPLAY", display_->name()}};
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"})
        if (const char* value = std::getenv(name)) bus_env[name] = value;
    // The accessibility bus starts on first use; wake it before any window shows.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    TestHome helper_home("desktop-tools-helper");
    std::filesystem::permissions(helper_home.path(), std::filesystem::perms::owner_all);
    auto helper_env = bus_env;
    helper_env["AGENT_DESKTOP_HOME"] = helper_home.path().string();
    helper_env["TMPDIR"] = helper_home.path().string();
    while (run_helper({"list-windows", "--timeout-ms", "3500"}, helper_env).exit_code != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the accessibility bus did not start";
        std::this_thread::sleep_for(100ms);
    }
    // Every party of the session talks to that one accessibility bus.
    std::string address = accessibility_bus_address(bus_env);
    ASSERT_FALSE(address.empty()) << "the accessibility bus has no address";
    bus_env["AT_SPI_BUS_ADDRESS"] = address;
    fixture_ = spawn({AGENT_DESKTOP_FIXTURE, kFixtureTitle}, bus_env, true);
    ASSERT_TRUE([&] {
        for (int i = 0; i < 300; ++i) {
            if (fixture_said("ready")) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }());

    FakeWorkspaceService service;
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, kAccounts));
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[]})"));
    service.on("POST", "/api/desktop-ai/cancel", FakeReply::json(200, "{}"));
    service.on("GET", "/api/desktop-ai/conversations/conv-desk",
               FakeReply::json(200, R"({"id":"conv-desk","accountId":"acct","messages":[]})"));
    std::mutex mutex;
    std::string target;
    service.respond("POST", "/api/desktop-ai/stream", [&](const RecordedRequest& request) {
        Json body = Json::parse(request.body);
        std::lock_guard lock(mutex);
        target = body["desktopTools"][0]["id"];
        return tool_call("call-read", "desktop_snapshot", {{"window", target}}, true);
    });
    // The model acts on what it read: the entry's reference from the snapshot.
    service.respond("POST", "/api/desktop-ai/tool-result", [&](const RecordedRequest& request) {
        Json body = Json::parse(request.body);
        std::lock_guard lock(mutex);
        if (body["callId"] == "call-read")
            return tool_call("call-type", "desktop_act",
                             {{"window", target}, {"action", "set-value"}, {"ref", ref_named(body["result"], "Name")}, {"value", "Oat milk"}});
        return FakeReply::events({sse({{"type", "delta"}, {"text", "Added **Oat milk** to your list."}}) +
                                  sse({{"type", "done"}, {"conversationId", "conv-desk"}, {"model", "fast"}})});
    });

    auto keyring = kova_desktop::native::make_system_keyring();
    ASSERT_TRUE(kova_desktop::login::store_saved_session(*keyring, "__Host-kova_session=desktop-tools").ok());
    TestHome home("desktop-tools");
    auto env = environment_map(service.environment());
    // One desktop session: the program, the helper it runs and the other
    // application share the session's runtime folder and so its
    // accessibility bus.
    env["XDG_RUNTIME_DIR"] = bus_env["XDG_RUNTIME_DIR"];
    env["AT_SPI_BUS_ADDRESS"] = address;
    DesktopSession session(*display_, home, env);
    ASSERT_TRUE(open_chat(session, service));

    // The chooser lists the fixture's window; the user picks it.
    session.eval("chat", "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Mac apps').click()");
    ASSERT_TRUE(session.wait_until([&] {
        session.eval("chat", R"(const r = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Refresh');
                                 if (r && !r.disabled && !document.querySelector('.desktop-chooser-row')) r.click();)");
        std::this_thread::sleep_for(200ms);
        return session.eval("chat", "return [...document.querySelectorAll('.desktop-chooser-row')].some((r) => r.textContent.includes('" +
                                        kFixtureTitle + "'))") == true;
    }, 60s)) << session.eval("chat", "return document.querySelector('dialog')?.innerText ?? ''");
    session.eval("chat", "[...document.querySelectorAll('.desktop-chooser-row')].find((r) => r.textContent.includes('" +
                             kFixtureTitle + "')).querySelector('input').click()");
    session.eval("chat", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("chat", "desktop-tools-chooser");
    session.eval("chat", "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Use 1 window').click()");
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return document.querySelector('[aria-label=\"Selected Mac windows\"]')?.textContent ?? ''")
                   .get<std::string>()
                   .find(kFixtureApp + " · " + kFixtureTitle) != std::string::npos;
    }, 10s));

    // The question goes with the window.
    session.eval("chat", R"(
        const field = document.querySelector('textarea[aria-label="Chat message"]');
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, 'Add oat milk to my list');
        field.dispatchEvent(new Event('input', {bubbles: true}));)");
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", R"(const b = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Send ↑');
                                       if (b && !b.disabled) { b.click(); return true; } return false;)") == true;
    }, 10s));

    // The change waits for the user; nothing has reached the window yet.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return Boolean([...document.querySelectorAll('button')].find((b) => b.textContent === 'Allow once'))") == true;
    }, 40s)) << session.eval("chat", "return document.body.innerText");
    EXPECT_FALSE(fixture_said("text:Oat milk"));
    EXPECT_EQ(session.eval("chat", "return document.querySelector('.desktop-step[data-status=\"approval\"] .desktop-step-summary')?.textContent"),
              "set-value \"Name\" with \"Oat milk\"");
    EXPECT_NE(session.eval("chat", "return document.body.innerText").get<std::string>().find("Waiting for your approval"),
              std::string::npos);
    session.eval("chat", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("chat", "desktop-tools-approval");

    session.eval("chat", "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Allow once').click()");
    ASSERT_TRUE(session.wait_until([&] { return fixture_said("text:Oat milk"); }, 30s));
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return document.querySelector('.chat-entry-assistant')?.dataset.status ?? ''") == "complete";
    }, 40s)) << session.eval("chat", "return document.body.innerText");
    EXPECT_NE(session.eval("chat", "return document.querySelector('.chat-entry-assistant')?.textContent ?? ''")
                  .get<std::string>()
                  .find("Added Oat milk to your list."),
              std::string::npos);
    // The model got the fresh look at the window with the action.
    auto results = service.requests_to("/api/desktop-ai/tool-result");
    ASSERT_EQ(results.size(), 2u);
    Json acted = Json::parse(results[1].body)["result"];
    EXPECT_EQ(acted["action"], "set-value \"Name\" with \"Oat milk\"");
    bool fresh_value = false;
    for (const auto& element : acted["elements"]) fresh_value = fresh_value || element.value("value", "") == "Oat milk";
    EXPECT_TRUE(fresh_value) << acted.dump();
    // The steps: read, then the approved change, both done. The window has a
    // password field, so no picture of it was taken.
    Json steps = session.eval("chat", "return [...document.querySelectorAll('.desktop-step')].map((s) => s.dataset.status)");
    EXPECT_EQ(steps, Json::parse(R"(["done", "done"])"));
    EXPECT_EQ(session.eval("chat", "return document.querySelectorAll('.desktop-step img').length"), 0);
    EXPECT_EQ(session.eval("chat", "return document.querySelector('.desktop-steps-folded summary')?.textContent"),
              "\u2713 2 Mac actions completed");
    session.eval("chat", "document.querySelector('.desktop-steps-folded summary').click()");
    EXPECT_NE(session.eval("chat", "return document.querySelectorAll('.desktop-step-summary')[1].textContent").get<std::string>().find(
                  "set-value \"Name\" with \"Oat milk\" \u00b7 window inspected \u00b7 Screenshot unavailable: The window contains a secure field."),
              std::string::npos);
    session.eval("chat", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("chat", "desktop-tools-steps");

    ASSERT_TRUE(kova_desktop::login::delete_saved_session(*keyring).ok());
}

// A session whose accessibility bus cannot be reached: the chooser says what
// to enable and prepares no helper session; "Open Accessibility settings"
// opens the desktop's accessibility panel, and the chooser asks again.
TEST_F(DesktopToolsE2E, WithoutAnAccessibilityBusTheChooserOpensTheAccessibilitySettings) {
    FakeWorkspaceService service;
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, kAccounts));
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[]})"));
    service.on("GET", "/api/desktop-ai/conversations/conv-desk",
               FakeReply::json(200, R"({"id":"conv-desk","accountId":"acct","messages":[]})"));
    auto keyring = kova_desktop::native::make_system_keyring();
    ASSERT_TRUE(kova_desktop::login::store_saved_session(*keyring, "__Host-kova_session=desktop-tools").ok());
    TestHome home("desktop-tools-no-accessibility");
    // GNOME Settings as the test's own: a panel entry and a program that
    // writes down how it was started.
    const auto bin = home.path() / "bin";
    const auto opened = home.path() / "opened.txt";
    std::filesystem::create_directories(bin);
    {
        std::ofstream stub(bin / "gnome-control-center");
        stub << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << opened.string() << "'\n";
    }
    std::filesystem::permissions(bin / "gnome-control-center", std::filesystem::perms::owner_all);
    auto env = environment_map(service.environment());
    env["AT_SPI_BUS_ADDRESS"] = "unix:path=" + (home.path() / "no-accessibility-bus").string();
    env["XDG_DATA_DIRS"] = std::string(KOVA_SOURCE_DIR) + "/tests/fixtures/settings_panels:/usr/local/share:/usr/share";
    env["PATH"] = bin.string() + ":/usr/local/bin:/usr/bin:/bin";
    DesktopSession session(*display_, home, env);
    ASSERT_TRUE(open_chat(session, service));

    session.eval("chat", "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Mac apps').click()");
    const std::string sentence = "Enable Kova in System Settings → Privacy & Security → Accessibility, then refresh windows.";
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return document.querySelector('.desktop-chooser-error')?.innerText ?? ''")
                   .get<std::string>()
                   .find(sentence) != std::string::npos;
    }, 30s)) << session.eval("chat", "return document.querySelector('dialog')?.innerText ?? ''");
    session.eval("chat", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("chat", "desktop-tools-chooser-accessibility-off");

    session.eval("chat", "[...document.querySelectorAll('.desktop-chooser-error button')].find((b) => b.textContent === "
                         "'Open Accessibility settings').click()");
    std::string started;
    ASSERT_TRUE(session.wait_until([&] {
        std::ifstream in(opened);
        std::getline(in, started);
        return !started.empty();
    }, 30s));
    EXPECT_EQ(started, "universal-access");
    // The chooser asked for the windows again: still the same sentence.
    EXPECT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return document.querySelector('.desktop-chooser-error')?.innerText ?? ''")
                   .get<std::string>()
                   .find(sentence) != std::string::npos;
    }, 30s));
}

}  // namespace
}  // namespace kova_e2e
