// The chat view in the real program against the fake workspace service: a
// question typed in the launcher streams its answer into the page, and the
// chat window on the same conversation shows the same reply, following a
// later reply live while the launcher streams it.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

// The list of conversations and the utility_show_chat calls below spell this id out, so a change
// here has to be made there too.
const char kConversation[] = "conv-e2e";

// The account's own model is "fast", which is what the launcher must send when nobody has picked
// another. The second model gives the picker a choice.
const char kAccounts[] = R"([{"id":"acct","email":"ann@example.com","model":"fast","modelLabel":"Fast model",
  "webSearch":true,"models":[
    {"id":"fast","label":"Fast model","benchmark":{"ttftMs":320,"tokensPerSecond":84,"finishMs":2100}},
    {"id":"deep","label":"Deep model","benchmark":{"ttftMs":950,"tokensPerSecond":41,"finishMs":6400}}]}])";

// Six pieces, each sent as one delta. Together they hold what the test looks for in the rendered
// reply: a heading, three list items, a code block and a link. The page must show at least three
// different lengths while they arrive.
const std::vector<std::string> kFirstAnswer = {
    "## Release notes\n\nThe **search index** now covers ",
    "every workspace you can open. Three changes stand out:\n\n",
    "1. Results appear *as you type*.\n2. Mail and files share one list.\n",
    "3. Dark mode follows the system.\n\n",
    "```sh\nkova-desktop --version\n```\n\n",
    "See the [release page](https://example.com/releases/0.2) for details.",
};
// Plain words without Markdown, so the joined pieces appear unchanged in the page's text. The
// first piece and the last one are the marks that tell a reply in progress from a finished one;
// keep them in step with the live check below.
const std::vector<std::string> kSecondAnswer = {
    "Yes: the index ", "is rebuilt ", "in the background ", "and never ", "blocks typing. ",
    "A full rebuild ", "takes about ", "a minute ", "on a laptop.",
};

// Nothing is put between the pieces, so each carries its own spaces and line breaks. An empty list
// gives "".
std::string join(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) out += piece;
    return out;
}

// The blank line ends the event, and dump() escapes line breaks, so an answer with several lines
// still fits on one data line.
std::string sse(const Json& event) { return "data: " + event.dump() + "\n\n"; }

// The service's stream: start, the answer in deltas, done.
FakeReply stream_of(const std::vector<std::string>& answer, std::chrono::milliseconds delay) {
    // The six pieces of the first answer become eight events, the nine of the second eleven. Start
    // comes first and names the conversation that the later requests refer to.
    std::vector<std::string> pieces{sse({{"type", "start"}, {"conversationId", kConversation}})};
    for (const auto& text : answer) pieces.push_back(sse({{"type", "delta"}, {"text", text}}));
    pieces.push_back(sse({{"type", "done"}, {"conversationId", kConversation}, {"model", "fast"}, {"outputTokens", 96}}));
    return FakeReply::events(pieces, delay);
}

// Builds the script text for a command; the caller runs it in a window with eval. The body is
// dumped as a JSON string, so {"a":1} becomes a quoted literal with its inner quotes escaped. The
// command goes in as it is and must be a plain name. The script gives [status, reply], which is
// why callers look at [0] for 200.
std::string call(const std::string& command, const std::string& body = "{}") {
    return "const r = await fetch('ipc://localhost/" + command +
           "', {method: 'POST', headers: {'content-type': 'application/json'}, body: " + Json(body).dump() +
           "}); return [r.status, await r.json()];";
}

// The stored conversation as the service keeps it: one turn per stream
// request seen so far; the replies after the first `finished` still run.
FakeReply stored_conversation(const FakeWorkspaceService& service, int finished) {
    // Built anew for each request from what the service has recorded, so a turn appears here as
    // soon as its question has been sent.
    Json messages = Json::array();
    const std::vector<std::vector<std::string>> answers{kFirstAnswer, kSecondAnswer};
    auto sent = service.requests_to("/api/desktop-ai/stream");
    // Stops at the shorter of the two, so a third question would get no turn here and would not
    // read past the answers.
    for (std::size_t i = 0; i < sent.size() && i < answers.size(); ++i) {
        Json body = Json::parse(sent[i].body);
        // The page's own request id ties both halves of the turn together and makes their ids
        // differ: "r7" gives "r7-user" and "r7-assistant". A body without one gives "".
        std::string request = body.value("requestId", "");
        messages.push_back({{"id", request + "-user"}, {"role", "user"}, {"requestId", request},
                            {"content", body.value("prompt", "")}, {"status", "complete"}});
        // With finished at 1 and two questions sent, turn 0 is complete and turn 1 is still
        // streaming.
        bool done = static_cast<int>(i) < finished;
        // A running reply is stored without any text, so words that a window shows during the
        // stream cannot have come from this record.
        messages.push_back({{"id", request + "-assistant"}, {"role", "assistant"}, {"requestId", request},
                            {"content", done ? join(answers[i]) : ""}, {"status", done ? "complete" : "streaming"},
                            {"model", "fast"}});
    }
    return FakeReply::json(200, Json{{"id", kConversation}, {"accountId", "acct"}, {"messages", messages}}.dump());
}

// The index counts the replies on the visible chat page from 0, in page order. A reply that is not
// there yet gives "", so a wait can poll for it without failing.
std::string assistant_text(DesktopSession& session, const std::string& window, int index) {
    Json text = session.eval(window, "return [...document.querySelectorAll('.chat-page:not([hidden]) .chat-entry-assistant')][" +
                                         std::to_string(index) + "]?.textContent ?? ''");
    return text.is_string() ? text.get<std::string>() : "";
}

// Reads the entry's data-status attribute, "streaming" or "complete" in these tests, and gives ""
// while there is no such entry.
std::string assistant_status(DesktopSession& session, const std::string& window, int index) {
    Json status = session.eval(window, "return [...document.querySelectorAll('.chat-page:not([hidden]) .chat-entry-assistant')][" +
                                           std::to_string(index) + "]?.dataset.status ?? ''");
    return status.is_string() ? status.get<std::string>() : "";
}

// Two animation frames: the second callback comes after the first frame was painted, so a
// screenshot does not catch an older state.
void settle(DesktopSession& session, const std::string& window) {
    session.eval(window, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
}

class ChatViewE2E : public SharedDisplayTest {};

TEST_F(ChatViewE2E, LauncherQuestionStreamsAndTheChatWindowShowsTheSameReply) {
    // Comes before the session so that it outlives it: locals are destroyed in reverse order.
    FakeWorkspaceService service;
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, kAccounts));
    // Three conversations, of which the last belongs to account "other". The history in the chat
    // window must leave that one out.
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[
        {"id":"conv-e2e","title":"What changed in the last release?","accountId":"acct","updatedAt":1797465600000},
        {"id":"conv-older","title":"Quarterly planning notes","accountId":"acct","updatedAt":1796860800000},
        {"id":"conv-other","title":"Another workspace's chat","accountId":"other","updatedAt":1796774400000}]})"));
    // Atomic because the test changes it while the service may be answering a request that reads
    // it.
    std::atomic<int> finished{0};
    // Answered by a function and not by a fixed reply, since the stored conversation grows during
    // the test.
    service.respond("GET", std::string("/api/desktop-ai/conversations/") + kConversation,
                    [&](const RecordedRequest&) { return stored_conversation(service, finished.load()); });
    // One reply for each question, in the order they are asked. The second is much slower on
    // purpose: eleven events at 250 ms leave over two seconds in which the chat window can be seen
    // following it.
    service.then("POST", "/api/desktop-ai/stream", stream_of(kFirstAnswer, 60ms));
    service.then("POST", "/api/desktop-ai/stream", stream_of(kSecondAnswer, 250ms));

    auto keyring = kova_desktop::native::make_system_keyring();
    // Saved before the program starts, so the restore below has something to find.
    ASSERT_TRUE(kova_desktop::login::store_saved_session(*keyring, "__Host-kova_session=chat-view").ok());

    TestHome home("chat-view");
    DesktopSession session(*display_, home, environment_map(service.environment()));
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }, 30s));
    // The launcher has to be switched on in the settings before it is asked to show.
    ASSERT_EQ(session.eval("main", call("utility_update_settings", R"({"input": {"launcherEnabled": true}})"))[0], 200);
    // The saved session comes back from the keyring before the launcher opens.
    ASSERT_EQ(session.eval("main", call("utility_restore_session")), Json::parse(R"([200, "ready"])"));

    // The launcher's chat page, ready once the workspace is known.
    ASSERT_EQ(session.eval("main", call("utility_show_launcher"))[0], 200);
    // Waits for the window and for a control its page builds, as a visible window may still be
    // empty.
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "launcher") &&
               session.eval("launcher", "return Boolean(document.querySelector('button[aria-label=\"AI\"]'))") == true;
    }, 30s));
    ASSERT_TRUE(show_chat_page(session));
    // The empty chat's heading is the sign that the page can take a question. If it does not come,
    // the page's text is printed.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelector('.chat-page:not([hidden]) .chat-empty h2')?.textContent ?? ''") ==
               "Ask Kova";
    }, 30s)) << session.eval("launcher", "return document.body.innerText");

    // Every length the answer had on screen, to see it arrive in steps.
    session.eval("launcher", R"(
        window.__lengths = [];
        new MutationObserver(() => {
          const entry = document.querySelector('.chat-page:not([hidden]) .chat-entry-assistant .chat-reply');
          if (entry) window.__lengths.push(entry.textContent.length);
        }).observe(document.body, {subtree: true, childList: true, characterData: true});
        document.querySelector('textarea[aria-label="Chat message"]').focus();)");
    // The observer is already watching and the composer has the focus, so the keys land in the
    // right field and the first step of the answer is recorded.
    display_->run({"xdotool", "type", "--delay", "15", "What changed in the last release?"});
    display_->run({"xdotool", "key", "Return"});

    ASSERT_TRUE(session.wait_until([&] { return assistant_status(session, "launcher", 0) == "complete"; }, 30s))
        << session.eval("launcher", "return document.body.innerText");
    // Set only after the launcher has the whole reply and before the chat window opens, so the
    // chat window reads turn 0 as complete. It stays at 1 from here on.
    finished = 1;
    EXPECT_NE(assistant_text(session, "launcher", 0).find("Dark mode follows the system."), std::string::npos);
    // The observer notes a length at each change, often the same one again, so repeats and zeros
    // are dropped: 0, 40, 40, 95 would count as 2.
    Json lengths = session.eval("launcher", "return [...new Set(window.__lengths)].filter((n) => n > 0).length");
    // Fewer than the six pieces are asked for because several deltas can be drawn at once. An
    // answer shown in one go would give 1.
    EXPECT_GE(lengths.get<int>(), 3) << "the answer should arrive in steps";
    auto sent = service.requests_to("/api/desktop-ai/stream");
    // Exactly one request: the question was not sent twice, and element 0 exists for the checks
    // that follow.
    ASSERT_EQ(sent.size(), 1u);
    Json body = Json::parse(sent[0].body);
    EXPECT_EQ(body["prompt"], "What changed in the last release?");
    EXPECT_EQ(body["accountId"], "acct");
    // Nobody touched the model picker, so this is the account's own model.
    EXPECT_EQ(body["model"], "fast");

    // The rendered reply: Markdown, a copyable code block, its source and the metrics.
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.chat-entry-assistant h2')?.textContent"),
              "Release notes");
    EXPECT_EQ(session.eval("launcher", "return document.querySelectorAll('.chat-entry-assistant li').length"), 3);
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.chat-copy-code')?.textContent"), "Copy code");
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.chat-source-title')?.textContent"), "release page");
    // The metrics are waited for on their own, as they need not be there the moment the status
    // turns complete. rfind from position 0 tests that the summary starts with "TTFT ".
    ASSERT_TRUE(session.wait_until([&] {
        Json summary = session.eval("launcher", "return document.querySelector('.chat-metrics summary')?.textContent ?? ''");
        return summary.is_string() && summary.get<std::string>().rfind("TTFT ", 0) == 0;
    }, 10s));
    settle(session, "launcher");
    session.screenshot("launcher", "chat-launcher-reply");

    // The chat window on the same conversation shows the same reply.
    ASSERT_EQ(session.eval("launcher", call("utility_show_chat", R"({"input": {"conversationId": "conv-e2e"}})"))[0], 200);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "chat") && assistant_status(session, "chat", 0) == "complete"; }, 30s));
    // The launcher put its text together from deltas, while the stored record holds the whole
    // answer at once; both must render to the same text.
    EXPECT_EQ(assistant_text(session, "chat", 0), assistant_text(session, "launcher", 0));
    // The history lists this workspace's conversations, the open one marked.
    EXPECT_EQ(session.eval("chat", "return [...document.querySelectorAll('.chat-history-title')].map((t) => t.textContent)"),
              Json::parse(R"(["What changed in the last release?", "Quarterly planning notes"])"));
    // Only the start of the row is compared, so a row may hold more than its title.
    EXPECT_EQ(session.eval("chat", "return document.querySelector('.chat-history-row[aria-current]')?.textContent ?? ''")
                  .get<std::string>()
                  .rfind("What changed in the last release?", 0),
              0u);

    // A second question from the launcher: the chat window follows it while it streams.
    ASSERT_EQ(session.eval("main", call("utility_show_launcher"))[0], 200);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "launcher"); }, 10s));
    ASSERT_TRUE(show_chat_page(session));
    // The launcher was shown again, so the focus is set anew before xdotool types into it.
    session.eval("launcher", "document.querySelector('textarea[aria-label=\"Chat message\"]').focus()");
    display_->run({"xdotool", "type", "--delay", "15", "Does indexing slow typing?"});
    display_->run({"xdotool", "key", "Return"});
    // True only in the middle of the reply: the first words are there, the last ones are not, and
    // the status is still "streaming". A reply that turned up whole at the end would never meet
    // all three.
    bool seen_live = session.wait_until([&] {
        std::string text = assistant_text(session, "chat", 1);
        return assistant_status(session, "chat", 1) == "streaming" && text.find("Yes: the index") != std::string::npos &&
               text.find("on a laptop.") == std::string::npos;
    }, 20s);
    // A plain expectation, so the finished reply is still checked after a miss. Both windows'
    // texts are printed to show which of them fell behind.
    EXPECT_TRUE(seen_live) << "the chat window should show the reply while it streams\nlauncher: "
                           << session.eval("launcher", "return document.body.innerText") << "\nchat: "
                           << session.eval("chat", "return document.body.innerText");
    // The stored record still calls this turn streaming, since finished stays at 1, so the chat
    // window must learn of the end from the live reply.
    ASSERT_TRUE(session.wait_until([&] { return assistant_status(session, "chat", 1) == "complete"; }, 30s));
    EXPECT_NE(assistant_text(session, "chat", 1).find(join(kSecondAnswer)), std::string::npos);
    // One metrics block for each of the two finished replies.
    EXPECT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return document.querySelectorAll('.chat-page:not([hidden]) .chat-metrics').length") == 2;
    }, 10s));
    // The launcher is the window that streams, so its own copy has to end as well.
    ASSERT_TRUE(session.wait_until([&] { return assistant_status(session, "launcher", 1) == "complete"; }, 10s));
    settle(session, "chat");
    session.screenshot("chat", "chat-window-reply");

    // The model picker over the conversation; Done closes it.
    const char* picker = "return !!document.querySelector('dialog[open][aria-label=\"Workspace model\"]')";
    // A missing button passes silently here because of the ?. and shows up as a failed wait on the
    // next step.
    session.eval("chat", "document.querySelector('.chat-page:not([hidden]) .chat-model-trigger')?.click(); return null");
    ASSERT_TRUE(session.wait_until([&] { return session.eval("chat", picker) == true; }, 10s))
        << session.eval("chat", "return document.body.innerText");
    settle(session, "chat");
    session.screenshot("chat", "chat-model-picker");
    // The button is found by its visible text inside the open dialog, so a Done elsewhere on the
    // page is not pressed.
    session.eval("chat", R"(
        [...document.querySelectorAll('dialog[open] .chat-overlay-head button')].find((b) => b.textContent.trim() === 'Done')?.click();
        return null)");
    ASSERT_TRUE(session.wait_until([&] { return session.eval("chat", picker) == false; }, 10s));

    // Another page in the chat window has a row that leads back to the chat.
    session.eval("chat", "document.querySelector('nav button[aria-label=Clipboard]').click(); return null");
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return document.querySelector('.utility-back-title')?.textContent ?? ''") ==
               "Clipboard History";
    }, 10s)) << session.eval("chat", "return document.body.innerText");
    settle(session, "chat");
    session.screenshot("chat", "chat-window-back-row");
    session.eval("chat", "document.querySelector('.utility-back').click(); return null");
    // The back row goes away once the chat itself is shown again.
    EXPECT_TRUE(session.wait_until([&] {
        return session.eval("chat", "return Boolean(document.querySelector('.utility-back-row'))") == false;
    }, 10s));

    ASSERT_TRUE(kova_desktop::login::delete_saved_session(*keyring).ok());
}

// The chat window opened on a conversation starts on it even when the chat
// was last set to answer on this computer: it asks for workspace access
// itself and shows the stored conversation. At its narrowest the composer
// keeps every label on one line.
TEST_F(ChatViewE2E, TheChatWindowOpensItsAddressWhileTheChatIsSetToThisMac) {
    FakeWorkspaceService service;
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, kAccounts));
    // The history is empty here, so the conversation can only be reached by the id given to
    // utility_show_chat.
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[]})"));
    // A fixed reply is enough in this test: no question is sent, so the conversation does not
    // change.
    service.on("GET", std::string("/api/desktop-ai/conversations/") + kConversation,
               FakeReply::json(200, Json{{"id", kConversation},
                                         {"accountId", "acct"},
                                         {"messages",
                                          {{{"id", "r1-user"}, {"role", "user"}, {"requestId", "r1"},
                                            {"content", "What changed in the last release?"}, {"status", "complete"}},
                                           {{"id", "r1-assistant"}, {"role", "assistant"}, {"requestId", "r1"},
                                            {"content", join(kFirstAnswer)}, {"status", "complete"}, {"model", "fast"}}}}}
                                        .dump()));
    auto keyring = kova_desktop::native::make_system_keyring();
    ASSERT_TRUE(kova_desktop::login::store_saved_session(*keyring, "__Host-kova_session=chat-address").ok());

    TestHome home("chat-address");
    DesktopSession session(*display_, home, environment_map(service.environment()));
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }, 30s));
    ASSERT_EQ(session.eval("main", call("utility_update_settings", R"({"input": {"launcherEnabled": true}})"))[0], 200);
    // Unlike in the test above, utility_restore_session is not called, so getting at the saved
    // session is left to the chat window.
    ASSERT_EQ(session.eval("main", call("utility_show_launcher"))[0], 200);
    // The launcher's first page can be replaced while the program starts: the
    // choice is stored once its own page is in place.
    ASSERT_TRUE(session.wait_until([&] {
        // A script can fail if its page is replaced while it runs. The catch turns that into "not
        // yet" and the wait tries again. The choice is written only once the AI button exists, and
        // read back to confirm that it was kept.
        try {
            return visible(session, "launcher") &&
                   session.eval("launcher", "return Boolean(document.querySelector('button[aria-label=\"AI\"]'))") == true &&
                   session.eval("launcher", "localStorage.setItem('kova-ai-location', 'local'); return localStorage.getItem('kova-ai-location')") == "local";
        } catch (const std::exception&) {
            return false;
        }
    }, 30s));
    ASSERT_EQ(session.eval("launcher", call("utility_show_chat", R"({"input": {"conversationId": "conv-e2e"}})"))[0], 200);

    // The failure message asks the chat window for its text only if that window is visible, and
    // otherwise says that there is none.
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "chat") && assistant_status(session, "chat", 0) == "complete";
    }, 40s)) << (visible(session, "chat") ? session.eval("chat", "return document.body.innerText").dump() : "no chat window");
    EXPECT_NE(assistant_text(session, "chat", 0).find("Dark mode follows the system."), std::string::npos);
    // The service was really asked for the conversation, so the text shown did not come from
    // somewhere on this computer.
    EXPECT_FALSE(service.requests_to(std::string("/api/desktop-ai/conversations/") + kConversation).empty());
    // The Workspace button is the pressed one although 'local' was stored just before, so the
    // address wins over the saved choice.
    EXPECT_EQ(session.eval("chat", "return [...document.querySelectorAll('.chat-location button')].find((b) => b.textContent === 'Workspace')?.getAttribute('aria-pressed')"),
              "true");

    // The search result is passed on within the same command: %@ stands for all windows it found,
    // which are set to 600 by 460.
    display_->run({"xdotool", "search", "--name", "Kova Chat", "windowsize", "%@", "600", "460"});
    // Resizing takes effect a little later. Without this wait the labels could be measured at the
    // old, wider size, where they fit easily.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("chat", "return window.innerWidth <= 600") == true; }, 10s));
    EXPECT_TRUE(composer_labels_on_one_line(session, "chat"));
    settle(session, "chat");
    session.screenshot("chat", "chat-window-composer-narrowest");

    // Takes the session out of the keyring again, so the next test does not start with it.
    ASSERT_TRUE(kova_desktop::login::delete_saved_session(*keyring).ok());
}

}  // namespace
}  // namespace kova_e2e
