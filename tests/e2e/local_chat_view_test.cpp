// Local model chat in the real program against the fake OpenAI-compatible
// model server: the picker above the launcher's chat finds no server on
// Ollama's port, takes the port of the fake, offers its models, and a
// question is answered by the chosen model and streamed into the page; a
// quick ask from the launcher's root then waits for the picker and is sent.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "desktop_session.hpp"
#include "fakes/model_servers/fake_model_server.hpp"
#include "shared_display.hpp"

namespace kova_e2e {
namespace {

using kova_desktop::testing::FakeModelServer;

std::string call(const std::string& command, const std::string& body = "{}") {
    return "const r = await fetch('ipc://localhost/" + command +
           "', {method: 'POST', headers: {'content-type': 'application/json'}, body: " + Json(body).dump() +
           "}); return [r.status, await r.json()];";
}

// A command called from a page that may still be settling (its first load
// can be replaced while the program starts): tried again until it answers.
Json call_settled(DesktopSession& session, const std::string& window, const std::string& command,
                  const std::string& body = "{}") {
    Json answer;
    session.wait_until([&] {
        try {
            answer = session.eval(window, call(command, body));
            return answer.is_array() && answer[0] == 200;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(300ms);
            return false;
        }
    }, 30s);
    return answer;
}

std::string text_of(DesktopSession& session, const std::string& selector) {
    Json text = session.eval("launcher", "return document.querySelector(" + Json(selector).dump() + ")?.textContent ?? ''");
    return text.is_string() ? text.get<std::string>() : "";
}

void settle(DesktopSession& session) {
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
}

// The launcher may take the chat page a moment after it shows: press AI,
// then "On this Mac", until the local chat page stays.
bool show_local_chat(DesktopSession& session) {
    int steady = 0;
    return session.wait_until([&] {
        bool local = session.eval("launcher", R"(
            const page = document.querySelector('.chat-page:not([hidden])');
            if (!page) { document.querySelector('button[aria-label="AI"]')?.click(); return false; }
            const mac = [...page.querySelectorAll('button')].find((b) => b.textContent.trim() === 'On this Mac');
            if (mac && mac.getAttribute('aria-pressed') !== 'true') { mac.click(); return false; }
            return Boolean(page.querySelector('.utility-local-server'));)") == true;
        steady = local ? steady + 1 : 0;
        if (steady < 3) std::this_thread::sleep_for(300ms);
        return steady >= 3;
    }, 30s);
}

class LocalChatViewE2E : public SharedDisplayTest {};

TEST_F(LocalChatViewE2E, ThePickerFindsTheServerItsModelAnswersAndAQuickAskWaitsForIt) {
    FakeModelServer server;
    const std::string port = std::to_string(server.port());
    server.on("GET", "/v1/models", kova_desktop::testing::model_list({"llama3.2:latest", "qwen3:8b"}));
    server.on("POST", "/v1/chat/completions",
              kova_desktop::testing::completion_stream(
                  {kova_desktop::testing::openai_delta("Local models "), kova_desktop::testing::openai_delta("answer "),
                   kova_desktop::testing::openai_delta("**on this machine**."),
                   kova_desktop::testing::openai_delta(" Nothing leaves it.", "stop"),
                   kova_desktop::testing::openai_usage(42, 12)},
                  {.delay = 150ms}));

    TestHome home("local-chat-view");
    // Without the accessibility bridge: under load its registration held the start for half a minute.
    DesktopSession session(*display_, home, {{"NO_AT_BRIDGE", "1"}});
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }, 30s));
    ASSERT_EQ(call_settled(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})")[0], 200);
    ASSERT_EQ(call_settled(session, "main", "utility_show_launcher")[0], 200);
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "launcher") &&
               session.eval("launcher", "return Boolean(document.querySelector('button[aria-label=\"AI\"]'))") == true;
    }, 30s));
    ASSERT_TRUE(show_local_chat(session)) << session.eval("launcher", "return document.body.innerText");

    // Nothing answers on Ollama's port here: the panel says so.
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, ".utility-local-server [role=status]") ==
               "No model server responded on port 11434. Start your server, then refresh models.";
    }, 30s)) << session.eval("launcher", "return document.body.innerText");
    EXPECT_EQ(text_of(session, ".utility-local-server summary"), "Ollama · 127.0.0.1:11434");

    // Another port, typed into the open panel.
    session.eval("launcher", "document.querySelector('.utility-local-server details').open = true");
    session.eval("launcher", "document.querySelector('input[aria-label=\"Local server port\"]').focus()");
    display_->run({"xdotool", "key", "ctrl+a"});
    display_->run({"xdotool", "type", "--delay", "20", port});
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelector('input[aria-label=\"Local server port\"]').value") == port;
    }, 10s));
    session.eval("launcher", "[...document.querySelectorAll('.utility-local-server button')].find((b) => b.textContent === 'Refresh models').click()");
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, ".utility-local-server summary") == "Local server · llama3.2:latest · 127.0.0.1:" + port;
    }, 20s)) << session.eval("launcher", "return document.body.innerText");
    EXPECT_EQ(text_of(session, ".utility-local-server [role=status]"), "");
    session.eval("launcher", "document.querySelector('.utility-local-server [role=combobox][aria-label=\"Model\"]').click()");
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelectorAll('[role=listbox] [role=option]').length") == 2;
    }, 10s));
    session.eval("launcher", "[...document.querySelectorAll('[role=listbox] [role=option]')].find((o) => o.textContent === 'qwen3:8b').click()");
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, ".utility-local-server summary") == "Local server · qwen3:8b · 127.0.0.1:" + port;
    }, 10s));
    settle(session);
    session.screenshot("launcher", "local-chat-server-picker");
    EXPECT_EQ(session.eval("launcher", "return localStorage.getItem('kova-local-ai-port')"), port);
    EXPECT_EQ(session.eval("launcher", "return localStorage.getItem('kova-local-model-" + port + "')"), "qwen3:8b");

    // A question answered by the chosen model.
    session.eval("launcher", "document.querySelector('.utility-local-server details').open = false");
    session.eval("launcher", "document.querySelector('textarea[aria-label=\"Chat message\"]').focus()");
    display_->run({"xdotool", "type", "--delay", "15", "Where does this answer come from?"});
    display_->run({"xdotool", "key", "Return"});
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelector('.chat-page:not([hidden]) .chat-entry-assistant')?.dataset.status ?? ''") ==
               "complete";
    }, 30s)) << session.eval("launcher", "return document.body.innerText");
    EXPECT_NE(text_of(session, ".chat-page:not([hidden]) .chat-entry-assistant").find("Nothing leaves it."), std::string::npos);
    auto sent = server.requests_to("/v1/chat/completions");
    ASSERT_EQ(sent.size(), 1u);
    Json body = Json::parse(sent[0].body);
    EXPECT_EQ(body["model"], "qwen3:8b");
    EXPECT_EQ(body["messages"].back(), (Json{{"content", "Where does this answer come from?"}, {"role", "user"}}));
    settle(session);
    session.screenshot("launcher", "local-chat-reply");

    // A quick ask from the launcher's root: the picker looks for the server
    // again once the chat shows, and the ask waits for it instead of
    // refusing. Its slower reply leaves time to look at the running composer.
    server.on("POST", "/v1/chat/completions",
              kova_desktop::testing::completion_stream(
                  {kova_desktop::testing::openai_delta("Start with "), kova_desktop::testing::openai_delta("the hardest "),
                   kova_desktop::testing::openai_delta("task "), kova_desktop::testing::openai_delta("first.", "stop")},
                  {.delay = 1500ms}));
    display_->run({"xdotool", "search", "--name", "Kova Launcher", "windowsize", "%@", "760", "520"});
    session.eval("launcher", "document.querySelector('textarea[aria-label=\"Chat message\"]').focus()");
    display_->run({"xdotool", "key", "BackSpace"});
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return Boolean(document.querySelector('input[aria-label=\"Search apps, settings and commands\"]'))") == true;
    }, 20s)) << session.eval("launcher", "return document.body.innerText");
    session.eval("launcher", "document.querySelector('input[aria-label=\"Search apps, settings and commands\"]').focus()");
    display_->run({"xdotool", "type", "--delay", "15", "Plan my day"});
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelector('input[aria-label=\"Search apps, settings and commands\"]').value") ==
                   "Plan my day" &&
               session.eval("launcher", "return Boolean([...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('Ask AI')))") == true;
    }, 10s)) << session.eval("launcher", "return document.body.innerText");
    session.eval("launcher", "[...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('Ask AI')).click()");
    ASSERT_TRUE(server.wait_for_requests("/v1/chat/completions", 2, 30s)) << session.eval("launcher", "return document.body.innerText");
    Json asked = Json::parse(server.requests_to("/v1/chat/completions")[1].body);
    EXPECT_EQ(asked["model"], "qwen3:8b");
    EXPECT_EQ(asked["messages"].back(), (Json{{"content", "Plan my day"}, {"role", "user"}}));
    EXPECT_EQ(text_of(session, ".utility-error"), "");

    // The launcher at its narrowest while the reply runs: every button of the
    // composer keeps its label on one line.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return window.innerWidth <= 760 && [...document.querySelectorAll('.chat-page:not([hidden]) .chat-composer button')].some((b) => b.textContent === 'Stop')") == true;
    }, 20s)) << session.eval("launcher", "return [window.innerWidth, document.body.innerText]");
    EXPECT_TRUE(composer_labels_on_one_line(session, "launcher"));
    settle(session);
    session.screenshot("launcher", "local-chat-composer-narrowest-running");
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return [...document.querySelectorAll('.chat-page:not([hidden]) .chat-entry-assistant')].at(-1)?.dataset.status ?? ''") ==
               "complete";
    }, 30s)) << session.eval("launcher", "return document.body.innerText");
    EXPECT_EQ(server.requests_to("/v1/chat/completions").size(), 2u);
}

}  // namespace
}  // namespace kova_e2e
