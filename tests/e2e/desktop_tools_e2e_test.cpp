// Desktop tools end to end: the real program, the real desktop helper and a
// GTK window of another application on Xvfb, against the fake workspace
// service. The user picks the window in the chat window's chooser, the
// service asks to read it and then to change its entry; the change waits
// for the user's approval, and the reply goes on with the fresh look. The
// same round trip with a model server on this machine (the fake
// OpenAI-compatible one) from the launcher; and Arena mode, which refuses a
// message with a window and takes one with a PDF.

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
#include "fakes/model_servers/fake_model_server.hpp"
#include "fakes/workspace_service/fake_arena.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "login/saved_session.hpp"
#include "native/keyring.hpp"
#include "pdf_attachment.hpp"
#include "shared_display.hpp"

namespace kova_e2e {
namespace {

using kova_desktop::testing::FakeArena;
using kova_desktop::testing::FakeModelServer;
using kova_desktop::testing::FakeReply;
using kova_desktop::testing::ModelReply;
using kova_desktop::testing::ModelRequest;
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

// One pass of a local model that calls one tool.
ModelReply local_tool_pass(const std::string& id, const std::string& name, const Json& arguments) {
    using namespace kova_desktop::testing;
    return completion_stream({openai_tool_call_delta(ToolCallFragment{0, id, name, arguments.dump()}),
                              openai_delta("", "tool_calls")});
}

// The id of the first window granted to a local model, from the grant that
// closes its system message.
std::string granted_window(const Json& body) {
    const std::string system = body["messages"][0].value("content", "");
    const std::string mark = "Selected windows: ";
    const auto at = system.find(mark);
    if (at == std::string::npos) return "";
    Json listed = Json::parse(system.substr(at + mark.size()), nullptr, false);
    return listed.is_array() && !listed.empty() ? listed[0].value("id", "") : "";
}

// Sets the composer's text as typing does and presses its send button.
bool type_and_press_send(DesktopSession& session, const std::string& window, const std::string& text) {
    session.eval(window, "const field = document.querySelector('.chat-page:not([hidden]) textarea[aria-label=\"Chat message\"]');"
                         "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, " + Json(text).dump() + ");"
                         "field.dispatchEvent(new Event('input', {bubbles: true}));");
    return session.wait_until([&] {
        return session.eval(window, R"(const b = [...document.querySelectorAll('.chat-page:not([hidden]) button')].find((b) => b.textContent === 'Send ↑');
                                       if (b && !b.disabled) { b.click(); return true; } return false;)") == true;
    }, 10s);
}

std::string text_in(DesktopSession& session, const std::string& window, const std::string& selector) {
    Json text = session.eval(window, "return document.querySelector(" + Json(selector).dump() + ")?.textContent ?? ''");
    return text.is_string() ? text.get<std::string>() : "";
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

    // Wakes the session's accessibility bus and starts the other
    // application's window on it; `address` is that bus.
    ::testing::AssertionResult start_fixture(std::string& address) {
        bus_env_ = {{"DISPLAY", display_->name()}};
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"})
            if (const char* value = std::getenv(name)) bus_env_[name] = value;
        // The accessibility bus starts on first use; wake it before any window
        // shows. The helper is handed the address the session bus gives now,
        // not whatever an earlier test's session left named on the display.
        auto deadline = std::chrono::steady_clock::now() + 30s;
        TestHome helper_home("desktop-tools-helper");
        std::filesystem::permissions(helper_home.path(), std::filesystem::perms::owner_all);
        auto helper_env = bus_env_;
        helper_env["AGENT_DESKTOP_HOME"] = helper_home.path().string();
        helper_env["TMPDIR"] = helper_home.path().string();
        for (HelperRun listed;;) {
            address = accessibility_bus_address(bus_env_);
            helper_env["AT_SPI_BUS_ADDRESS"] = address;
            if (!address.empty() && (listed = run_helper({"list-windows", "--timeout-ms", "3500"}, helper_env)).exit_code == 0) break;
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "the accessibility bus did not start: " << address << " " << listed.output;
            std::this_thread::sleep_for(100ms);
        }
        // Every party of the session talks to that one accessibility bus.
        bus_env_["AT_SPI_BUS_ADDRESS"] = address;
        fixture_ = spawn({AGENT_DESKTOP_FIXTURE, kFixtureTitle}, bus_env_, true);
        for (int i = 0; i < 300; ++i) {
            if (fixture_said("ready")) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(50ms);
        }
        return ::testing::AssertionFailure() << "the other application's window did not start";
    }

    // Opens the chooser with "Mac apps", waits for the fixture's window and
    // takes it for the next message.
    static ::testing::AssertionResult choose_fixture_window(DesktopSession& session, const std::string& window,
                                                            const std::string& screenshot = "") {
        session.eval(window, "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Mac apps').click()");
        if (!session.wait_until([&] {
                session.eval(window, R"(const r = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Refresh');
                                        if (r && !r.disabled && !document.querySelector('.desktop-chooser-row')) r.click();)");
                std::this_thread::sleep_for(200ms);
                return session.eval(window, "return [...document.querySelectorAll('.desktop-chooser-row')].some((r) => r.textContent.includes('" +
                                                kFixtureTitle + "'))") == true;
            }, 60s))
            return ::testing::AssertionFailure() << session.eval(window, "return document.querySelector('dialog')?.innerText ?? ''");
        session.eval(window, "[...document.querySelectorAll('.desktop-chooser-row')].find((r) => r.textContent.includes('" +
                                 kFixtureTitle + "')).querySelector('input').click()");
        if (!screenshot.empty()) {
            session.eval(window, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
            session.screenshot(window, screenshot);
        }
        session.eval(window, "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Use 1 window').click()");
        if (!session.wait_until([&] {
                return session.eval(window, "return document.querySelector('[aria-label=\"Selected Mac windows\"]')?.textContent ?? ''")
                           .get<std::string>()
                           .find(kFixtureApp + " · " + kFixtureTitle) != std::string::npos;
            }, 10s))
            return ::testing::AssertionFailure() << "the window was not taken";
        return ::testing::AssertionSuccess();
    }

    Child fixture_;
    std::string fixture_output_;
    std::map<std::string, std::string> bus_env_;
};

TEST_F(DesktopToolsE2E, AnApprovedActionChangesTheOtherWindowAndTheReplyGoesOn) {
    std::string address;
    ASSERT_TRUE(start_fixture(address));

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
    env["XDG_RUNTIME_DIR"] = bus_env_["XDG_RUNTIME_DIR"];
    env["AT_SPI_BUS_ADDRESS"] = address;
    DesktopSession session(*display_, home, env);
    ASSERT_TRUE(open_chat(session, service));

    // The chooser lists the fixture's window; the user picks it.
    ASSERT_TRUE(choose_fixture_window(session, "chat", "desktop-tools-chooser"));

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
    // The window's footer follows the page a render later.
    EXPECT_TRUE(session.wait_until([&] {
        return text_in(session, "chat", ".utility-footer").find("Waiting for your approval") != std::string::npos;
    }, 10s)) << text_in(session, "chat", ".utility-footer");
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

// A local message with a chosen window, from the launcher: the model server
// on this machine gets the desktop tools with the window's id, reads the
// window, asks to change its entry, and once the user allows it gets the
// action's result and answers.
TEST_F(DesktopToolsE2E, ALocalMessageGivesTheLocalModelTheWindowAndAnApprovedActionGoesBack) {
    std::string address;
    ASSERT_TRUE(start_fixture(address));

    FakeModelServer server;
    const std::string port = std::to_string(server.port());
    server.on("GET", "/v1/models", kova_desktop::testing::model_list({"llama3.2:latest"}));
    server.respond("POST", "/v1/chat/completions", [](const ModelRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        const std::string window = granted_window(body);
        const Json& last = body["messages"].back();
        const std::string answered = last.value("role", "") == "tool" ? last.value("tool_call_id", "") : "";
        if (answered == "call-read") {
            const Json snapshot = Json::parse(last.value("content", ""), nullptr, false);
            return local_tool_pass("call-type", "desktop_act",
                                   {{"window", window}, {"action", "set-value"}, {"ref", ref_named(snapshot, "Name")}, {"value", "Oat milk"}});
        }
        if (answered == "call-type")
            return kova_desktop::testing::completion_stream(
                {kova_desktop::testing::openai_delta("Added **Oat milk** to your list.", "stop")});
        return local_tool_pass("call-read", "desktop_snapshot", {{"window", window}});
    });

    TestHome home("desktop-tools-local");
    DesktopSession session(*display_, home, {{"XDG_RUNTIME_DIR", bus_env_["XDG_RUNTIME_DIR"]}, {"AT_SPI_BUS_ADDRESS", address}});
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }, 30s));
    ASSERT_EQ(call_command(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})")[0], 200);
    ASSERT_EQ(call_command(session, "main", "utility_show_launcher")[0], 200);
    // The fake's port, stored once the launcher's own page is in place (its
    // first load can be replaced); then the chat is set to this machine.
    ASSERT_TRUE(session.wait_until([&] {
        try {
            return visible(session, "launcher") &&
                   session.eval("launcher", "return Boolean(document.querySelector('button[aria-label=\"AI\"]'))") == true &&
                   session.eval("launcher", "localStorage.setItem('kova-local-ai-port', '" + port +
                                                "'); return localStorage.getItem('kova-local-ai-port')") == port;
        } catch (const std::exception&) {
            return false;
        }
    }, 30s));
    ASSERT_TRUE(session.wait_until([&] {
        session.eval("launcher", R"(
            const page = document.querySelector('.chat-page:not([hidden])');
            if (!page) document.querySelector('button[aria-label="AI"]')?.click();
            const mac = page && [...page.querySelectorAll('.chat-location button')].find((b) => b.textContent.trim() === 'On this Mac');
            if (mac && mac.getAttribute('aria-pressed') !== 'true') mac.click();)");
        return text_in(session, "launcher", ".chat-page:not([hidden]) .utility-local-server summary") ==
               "Local server · llama3.2:latest · 127.0.0.1:" + port;
    }, 30s)) << session.eval("launcher", "return document.body.innerText");

    ASSERT_TRUE(choose_fixture_window(session, "launcher"));
    EXPECT_NE(text_in(session, "launcher", "[aria-label=\"Selected Mac windows\"]").find("Next message to your local model"), std::string::npos);
    EXPECT_EQ(session.eval("launcher", "return [...document.querySelectorAll('.chat-page:not([hidden]) button')].some((b) => b.textContent === 'Mac apps · 1')"),
              true);
    ASSERT_TRUE(type_and_press_send(session, "launcher", "Add oat milk to my list"));

    // The model got the tools and the window; its change waits for the user.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return Boolean([...document.querySelectorAll('button')].find((b) => b.textContent === 'Allow once'))") == true;
    }, 40s)) << session.eval("launcher", "return document.body.innerText");
    auto passes = server.requests_to("/v1/chat/completions");
    ASSERT_EQ(passes.size(), 2u);
    const Json first = Json::parse(passes[0].body);
    std::vector<std::string> tools;
    for (const auto& tool : first["tools"]) tools.push_back(tool["function"]["name"]);
    EXPECT_EQ(tools, (std::vector<std::string>{"desktop_snapshot", "desktop_act", "desktop_screenshot"}));
    EXPECT_EQ(first["model"], "llama3.2:latest");
    EXPECT_FALSE(granted_window(first).empty()) << first["messages"][0].dump();
    EXPECT_EQ(first["messages"].back(), (Json{{"content", "Add oat milk to my list"}, {"role", "user"}}));
    EXPECT_FALSE(fixture_said("text:Oat milk"));
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.desktop-step[data-status=\"approval\"] .desktop-step-summary')?.textContent"),
              "set-value \"Name\" with \"Oat milk\"");
    // The window's footer follows the page a render later.
    EXPECT_TRUE(session.wait_until([&] {
        return text_in(session, "launcher", ".utility-footer").find("Waiting for your approval") != std::string::npos;
    }, 10s)) << text_in(session, "launcher", ".utility-footer");
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("launcher", "local-desktop-tools-approval");

    session.eval("launcher", "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Allow once').click()");
    ASSERT_TRUE(session.wait_until([&] { return fixture_said("text:Oat milk"); }, 30s));
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelector('.chat-page:not([hidden]) .chat-entry-assistant')?.dataset.status ?? ''") ==
               "complete";
    }, 40s)) << session.eval("launcher", "return document.body.innerText");
    EXPECT_NE(text_in(session, "launcher", ".chat-page:not([hidden]) .chat-entry-assistant").find("Added Oat milk to your list."),
              std::string::npos);
    // The action's result went back to the model in the next pass.
    passes = server.requests_to("/v1/chat/completions");
    ASSERT_EQ(passes.size(), 3u);
    const Json result = Json::parse(passes[2].body)["messages"].back();
    EXPECT_EQ(result["role"], "tool");
    EXPECT_EQ(result["tool_call_id"], "call-type");
    EXPECT_NE(result["content"].get<std::string>().find("Oat milk"), std::string::npos) << result.dump();
    EXPECT_EQ(session.eval("launcher", "return [...document.querySelectorAll('.desktop-step')].map((s) => s.dataset.status)"),
              Json::parse(R"(["done", "done"])"));
    // The window went with that message only.
    EXPECT_EQ(session.eval("launcher", "return Boolean(document.querySelector('[aria-label=\"Selected Mac windows\"]'))"), false);
    session.eval("launcher", "document.querySelector('.desktop-steps-folded summary')?.click()");
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("launcher", "local-desktop-tools-steps");
}

// Arena mode in the chat window: a message with a chosen window is refused
// with its sentence and keeps the window; without it, a message with a PDF
// reaches the Arena with the PDF's name in the prompt and its text as context.
TEST_F(DesktopToolsE2E, ArenaRefusesAMessageWithAWindowAndCarriesAPdfsContext) {
    std::string address;
    ASSERT_TRUE(start_fixture(address));

    FakeWorkspaceService service;
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, R"([{"id":"acct","email":"ann@example.com","model":"fast",
      "modelLabel":"Fast model","webSearch":true,"arenaEnabled":true,"arenaJudgeEnabled":false,
      "models":[{"id":"fast","label":"Fast model"},{"id":"deep","label":"Deep model"}]}])"));
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[]})"));
    service.on("GET", "/api/desktop-ai/conversations/conv-desk",
               FakeReply::json(200, R"({"id":"conv-desk","accountId":"acct","messages":[]})"));
    FakeArena::Script script;
    script.conversation_id = "conv-desk";
    FakeArena arena(service, script);

    auto keyring = kova_desktop::native::make_system_keyring();
    ASSERT_TRUE(kova_desktop::login::store_saved_session(*keyring, "__Host-kova_session=desktop-tools-arena").ok());
    TestHome home("desktop-tools-arena");
    auto env = environment_map(service.environment());
    env["XDG_RUNTIME_DIR"] = bus_env_["XDG_RUNTIME_DIR"];
    env["AT_SPI_BUS_ADDRESS"] = address;
    DesktopSession session(*display_, home, env);
    ASSERT_TRUE(open_chat(session, service));

    // Arena mode from the model picker.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", "const t = document.querySelector('.chat-page:not([hidden]) .chat-model-trigger'); if (t) t.click(); return Boolean(t);") == true;
    }, 20s));
    auto press_in_picker = [&](const std::string& label) {
        return session.wait_until([&] {
            return session.eval("chat", "const b = [...document.querySelectorAll('dialog[aria-label=\"Workspace model\"] button')].find((x) => x.textContent.trim() === " +
                                            Json(label).dump() + " && !x.disabled); if (b) b.click(); return Boolean(b);") == true;
        }, 10s);
    };
    ASSERT_TRUE(press_in_picker("Arena"));
    ASSERT_TRUE(press_in_picker("Done"));
    ASSERT_TRUE(session.wait_until([&] { return text_in(session, "chat", ".chat-model-trigger").rfind("Arena", 0) == 0; }, 10s));

    // With a window chosen: refused, and everything stays.
    ASSERT_TRUE(choose_fixture_window(session, "chat"));
    ASSERT_TRUE(type_and_press_send(session, "chat", "Which plan is safer?"));
    const std::string refusal = "Remove the selected Mac windows to use Arena. Both models can use web search.";
    ASSERT_TRUE(session.wait_until([&] { return text_in(session, "chat", ".utility-error").find(refusal) != std::string::npos; }, 10s))
        << session.eval("chat", "return document.body.innerText");
    EXPECT_TRUE(service.requests_to("/api/desktop-ai/arena/stream").empty());
    EXPECT_EQ(session.eval("chat", "return document.querySelector('textarea[aria-label=\"Chat message\"]').value"), "Which plan is safer?");
    EXPECT_NE(text_in(session, "chat", "[aria-label=\"Selected Mac windows\"]").find(kFixtureApp + " · " + kFixtureTitle), std::string::npos);
    session.eval("chat", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    session.screenshot("chat", "arena-window-refused");

    // The window removed and a PDF attached instead: the Arena takes it.
    session.eval("chat", "document.querySelector('[aria-label=\"Selected Mac windows\"] button[aria-label^=\"Remove \"]').click()");
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return Boolean(document.querySelector('[aria-label=\"Selected Mac windows\"]'))") == false;
    }, 10s));
    session.eval("chat", attach_pdf_script("rollout-plan.pdf", {"Rollout plan", "Rollback: set the flag back and restart the workers."}));
    ASSERT_TRUE(session.wait_until([&] { return text_in(session, "chat", ".chat-pdf-attachment") != ""; }, 30s))
        << session.eval("chat", "return document.body.innerText");
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", R"(const b = [...document.querySelectorAll('.chat-page:not([hidden]) button')].find((b) => b.textContent === 'Send ↑');
                                       if (b && !b.disabled) { b.click(); return true; } return false;)") == true;
    }, 10s));
    ASSERT_TRUE(service.wait_for_requests("/api/desktop-ai/arena/stream", 1, 20s)) << session.eval("chat", "return document.body.innerText");
    const Json body = Json::parse(service.requests_to("/api/desktop-ai/arena/stream")[0].body);
    const std::string prompt = body["prompt"];
    EXPECT_EQ(prompt.rfind("Which plan is safer?\n\nAttached PDF [", 0), 0u) << prompt;
    EXPECT_NE(prompt.find("]: rollout-plan.pdf"), std::string::npos) << prompt;
    const std::string context = body.value("appContext", "");
    EXPECT_NE(context.find("(rollout-plan.pdf, 2 pages)"), std::string::npos) << context;
    EXPECT_NE(context.find("Page 2: Rollback: set the flag back and restart the workers."), std::string::npos) << context;
    EXPECT_EQ(body.contains("desktopTools"), false);
    // The round runs and the composer let go of the PDF.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return document.querySelectorAll('.arena-side[data-status=\"complete\"]').length") == 2;
    }, 30s)) << session.eval("chat", "return document.body.innerText");
    EXPECT_EQ(text_in(session, "chat", ".chat-pdf-attachment"), "");
    EXPECT_EQ(text_in(session, "chat", ".utility-error"), "");

    ASSERT_TRUE(kova_desktop::login::delete_saved_session(*keyring).ok());
}

}  // namespace
}  // namespace kova_e2e
