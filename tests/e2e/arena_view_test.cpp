// An Arena comparison in the real program against the fake workspace
// service: the chat window streams two answers side by side with the judge's
// verdict, queues a follow-up, saves rubric feedback, and continues with one
// answer, which sends the queued follow-up with that answer's model.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "fakes/workspace_service/fake_arena.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "login/saved_session.hpp"
#include "native/keyring.hpp"
#include "shared_display.hpp"

namespace kova_e2e {
namespace {

using kova_desktop::testing::FakeArena;
using kova_desktop::testing::FakeReply;
using kova_desktop::testing::FakeWorkspaceService;
using kova_desktop::testing::RecordedRequest;

const char kConversation[] = "conv-arena";
const char kQuestion[] = "Should we turn on the new search index?";
const char kFollowUp[] = "How do I roll it back?";

// The ids and labels here come back in later checks: answer B is expected to show "Deep model",
// and the follow-up to be sent with the model id "deep".
const char kAccounts[] = R"([{"id":"acct","email":"ann@example.com","model":"fast","modelLabel":"Fast model",
  "webSearch":true,"arenaEnabled":true,"arenaJudgeEnabled":true,"models":[
    {"id":"fast","label":"Fast model","benchmark":{"ttftMs":320,"tokensPerSecond":84,"finishMs":2100}},
    {"id":"deep","label":"Deep model","benchmark":{"ttftMs":950,"tokensPerSecond":41,"finishMs":6400}}]}])";

const std::vector<std::string> kAnswerA = {
    "Yes. The new index ",  "answers **twice as fast** ", "on large workspaces and ",
    "needs no migration.\n\n", "- Queries stay under 80 ms\n", "- Memory grows by about 5%",
};
const std::vector<std::string> kAnswerB = {
    "Turn it on for one team first. ", "Set `search.index = v2` ", "in the workspace settings, ",
    "watch the latency for a day, ", "then roll it out.\n\n", "To undo it, set the value back to `v1`.",
};
const std::vector<std::string> kFollowUpAnswer = {"Set `search.index` ", "back to `v1` ", "and reload the workspace."};

std::string join(const std::vector<std::string>& pieces) {
    std::string out;
    for (const auto& piece : pieces) out += piece;
    return out;
}

// One server-sent event: a data line closed by a blank line. dump() without an indent keeps the
// event on one line and escapes newlines inside strings, so the text of a piece cannot end the
// event early.
std::string sse(const Json& event) { return "data: " + event.dump() + "\n\n"; }

// Builds page script that posts a command to the bridge and returns [status, answer]. The body is
// JSON text already; wrapping it in Json and dumping it again turns it into a quoted script
// string, so {"a":1} becomes "{\"a\":1}" and its quotes cannot break the script.
std::string call(const std::string& command, const std::string& body = "{}") {
    return "const r = await fetch('ipc://localhost/" + command +
           "', {method: 'POST', headers: {'content-type': 'application/json'}, body: " + Json(body).dump() +
           "}); return [r.status, await r.json()];";
}

// The conversation as the service keeps it: an earlier exchange, then,
// once an answer was chosen, the chosen turn with its verdict and the follow-up.
FakeReply stored_conversation(const FakeArena& arena, bool followed_up) {
    // The number of assistant entries tells the states apart: one before a choice, two once the
    // round has a chosen side, three when the follow-up is included as well. The waits in the test
    // count these entries.
    Json round = arena.round();
    Json messages = Json::array();
    messages.push_back({{"id", "t0-user"}, {"role", "user"}, {"content", "How big is the search index today?"}, {"status", "complete"}});
    messages.push_back({{"id", "t0-assistant"}, {"role", "assistant"}, {"model", "fast"}, {"status", "complete"},
                        {"content", "About **38 GB** across 14 workspaces; it grows by roughly 2 GB a month."}});
    if (round["chosen"].is_string()) {
        // The stored turn carries the chosen side's text, model and metrics; the other side
        // survives only as otherModel. With side b chosen, otherModel is the model of side a.
        const std::string side = round["chosen"];
        const std::string other = side == "a" ? "b" : "a";
        messages.push_back({{"id", "t1-user"}, {"role", "user"}, {"content", round["prompt"]}, {"status", "complete"}});
        messages.push_back({{"id", "t1-assistant"},
                            {"role", "assistant"},
                            {"content", round["sides"][side]["text"]},
                            {"status", "complete"},
                            {"model", round["sides"][side]["model"]},
                            {"metrics", round["sides"][side]["metrics"]},
                            {"arenaChoice", {{"side", side}, {"otherModel", round["sides"][other]["model"]}, {"arenaId", "arena-1"}}},
                            {"arenaJudgment", round["judgment"]}});
        if (followed_up) {
            messages.push_back({{"id", "t2-user"}, {"role", "user"}, {"requestId", "followup_arena-1"}, {"content", kFollowUp}, {"status", "complete"}});
            messages.push_back({{"id", "t2-assistant"}, {"role", "assistant"}, {"requestId", "followup_arena-1"},
                                {"content", join(kFollowUpAnswer)}, {"status", "complete"}, {"model", "deep"}});
        }
    }
    Json conversation = {{"id", kConversation}, {"accountId", "acct"}, {"messages", messages}};
    return FakeReply::json(200, conversation.dump());
}

// The inner callback runs one frame after the outer one, by which time the frame with the latest
// change has been drawn. A screenshot taken right after a scroll could otherwise show the old
// position.
void settle(DesktopSession& session, const std::string& window) {
    session.eval(window, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
}

Json page(DesktopSession& session, const std::string& script) { return session.eval("chat", script); }

// A missing element reads as an empty string, so waits can call this before the page has drawn the
// element. For the same reason an empty result does not prove that the element exists.
std::string text_of(DesktopSession& session, const std::string& selector) {
    Json text = page(session, "return document.querySelector(" + Json(selector).dump() + ")?.textContent ?? ''");
    return text.is_string() ? text.get<std::string>() : "";
}

// Clicks the button with this exact text inside `scope`; false when there is none.
bool click(DesktopSession& session, const std::string& scope, const std::string& label) {
    // Dumping the selector and the label as JSON makes them quoted script strings, so callers need
    // no extra escaping for selectors with quotes in them, such as dialog[aria-label="Workspace
    // model"]. A disabled button counts as missing.
    return page(session, "const b = [...document.querySelectorAll(" + Json(scope + " button").dump() +
                             ")].find((x) => x.textContent.trim() === " + Json(label).dump() +
                             " && !x.disabled); if (!b) return false; b.click(); return true;") == true;
}

// Types into the composer with real key presses and sends with Ctrl+Enter.
void type_and_send(DesktopSession& session, X11Display& display, const std::string& text) {
    // xdotool types into whatever holds the keyboard focus, so the composer has to be focused
    // first.
    page(session, "document.querySelector('textarea[aria-label=\"Chat message\"]').focus()");
    display.run({"xdotool", "type", "--delay", "12", text});
    display.run({"xdotool", "key", "ctrl+Return"});
}

class ArenaViewE2E : public SharedDisplayTest {};

TEST_F(ArenaViewE2E, AComparisonStreamsSideBySideAndTheChosenAnswerTakesTheQueuedFollowUp) {
    FakeWorkspaceService service;
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, kAccounts));
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[
        {"id":"conv-arena","title":"Should we turn on the new search index?","accountId":"acct","updatedAt":1797465600000},
        {"id":"conv-older","title":"Quarterly planning notes","accountId":"acct","updatedAt":1796860800000}]})"));
    FakeArena::Script script;
    script.conversation_id = kConversation;
    script.answer_a = kAnswerA;
    script.answer_b = kAnswerB;
    script.delay = 90ms;
    script.criticism = "Reward answers that say how to undo a change.";
    script.rubric_revision = 2;
    FakeArena arena(service, script);
    // The reply stream is five events: start, one delta for each of the three pieces, and done,
    // which names the model.
    std::vector<std::string> follow_up_pieces{sse({{"type", "start"}, {"conversationId", kConversation}})};
    for (const auto& text : kFollowUpAnswer) follow_up_pieces.push_back(sse({{"type", "delta"}, {"text", text}}));
    follow_up_pieces.push_back(sse({{"type", "done"}, {"conversationId", kConversation}, {"model", "deep"}}));
    service.on("POST", "/api/desktop-ai/stream", FakeReply::events(follow_up_pieces, 60ms));
    // Set just before "Continue with B" is clicked and read by the handler below, which can run on
    // another thread, hence the atomic. It may be set before the click, since stored_conversation
    // leaves the follow-up out until a side is chosen.
    std::atomic<bool> followed_up{false};
    service.respond("GET", std::string("/api/desktop-ai/conversations/") + kConversation,
                    [&](const RecordedRequest&) { return stored_conversation(arena, followed_up.load()); });

    // The saved session has to be in the keyring before the program starts;
    // utility_restore_session is expected to find it and answer "ready".
    auto keyring = kova_desktop::native::make_system_keyring();
    ASSERT_TRUE(kova_desktop::login::store_saved_session(*keyring, "__Host-kova_session=arena-view").ok());

    TestHome home("arena-view");
    DesktopSession session(*display_, home, environment_map(service.environment()));
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }, 30s));
    ASSERT_EQ(session.eval("main", call("utility_update_settings", R"({"input": {"launcherEnabled": true}})"))[0], 200);
    ASSERT_EQ(session.eval("main", call("utility_restore_session")), Json::parse(R"([200, "ready"])"));

    // The chat window, ready once the workspace is known.
    ASSERT_EQ(session.eval("main", call("utility_show_chat", R"({"input": {"conversationId": "conv-arena"}})"))[0], 200);
    // The text after the assertion is evaluated only when the wait fails. It asks the page for its
    // contents only if the chat window is there, because script cannot run in a window that never
    // opened.
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "chat") &&
               page(session, "return Boolean(document.querySelector('.chat-page:not([hidden]) .chat-model-trigger'))") == true &&
               page(session, "return document.querySelectorAll('.chat-page:not([hidden]) .chat-entry-assistant').length") == 1;
    }, 30s)) << (visible(session, "chat") ? page(session, "return document.body.innerText") : Json("no chat window"));

    // Arena mode from the model picker.
    page(session, "document.querySelector('.chat-model-trigger').click()");
    // click is itself the condition: it returns false and touches nothing until the dialog has an
    // enabled Arena button, then clicks it and ends the wait.
    ASSERT_TRUE(session.wait_until([&] { return click(session, "dialog[aria-label=\"Workspace model\"]", "Arena"); }, 10s));
    ASSERT_TRUE(click(session, "dialog[aria-label=\"Workspace model\"]", "Done"));
    // rfind with position 0 can match only at the start, so this asks whether the label begins
    // with "Arena".
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".chat-model-trigger").rfind("Arena", 0) == 0; }, 10s));

    // Every length answer B had on screen, to see it arrive in steps.
    page(session, R"(
        window.__lengths = [];
        new MutationObserver(() => {
          const side = document.querySelector('article[aria-label="Answer B"] .arena-side-body');
          if (side) window.__lengths.push(side.textContent.length);
        }).observe(document.body, {subtree: true, childList: true, characterData: true});)");
    // Sent after the observer is in place, so that the first pieces of answer B are recorded too.
    type_and_send(session, *display_, kQuestion);

    // Both answers stream in side by side, then the judge's verdict.
    ASSERT_TRUE(session.wait_until([&] {
        return page(session, "return document.querySelectorAll('.arena-side[data-status=\"complete\"]').length") == 2 &&
               text_of(session, ".arena-verdict") == "Haiku favors answer B";
    }, 30s)) << page(session, "return document.body.innerText");
    // Distinct nonzero lengths count the steps. Answer B comes in six pieces, and several may be
    // drawn in one change, so three steps are enough; an answer shown all at once would give one.
    EXPECT_GE(page(session, "return [...new Set(window.__lengths)].filter((n) => n > 0).length").get<int>(), 3)
        << "answer B should arrive in steps";
    EXPECT_NE(text_of(session, "article[aria-label=\"Answer A\"]").find("needs no migration."), std::string::npos);
    // The source text has v1 in backticks. Finding it without them shows that the answer was
    // rendered as Markdown and not printed raw.
    EXPECT_NE(text_of(session, "article[aria-label=\"Answer B\"]").find("set the value back to v1."), std::string::npos);
    EXPECT_NE(text_of(session, "article[aria-label=\"Answer A\"] .arena-side-head").find("First to reply"), std::string::npos);
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, "article[aria-label=\"Answer B\"] .arena-side-model") == "Deep model" &&
               text_of(session, ".utility-footer").find("Choose an answer or end Arena") != std::string::npos;
    }, 15s)) << page(session, "return document.body.innerText");
    // One request carries the whole comparison: both answers are asked for together, so a second
    // request here would mean that the question was sent twice.
    auto sent = service.requests_to("/api/desktop-ai/arena/stream");
    ASSERT_EQ(sent.size(), 1u);
    Json body = Json::parse(sent[0].body);
    EXPECT_EQ(body["prompt"], kQuestion);
    EXPECT_EQ(body["arenaJudge"], true);
    EXPECT_EQ(body["accountId"], "acct");

    // A follow-up queued while the round shows.
    type_and_send(session, *display_, kFollowUp);
    ASSERT_TRUE(session.wait_until([&] {
        return text_of(session, "[aria-label=\"Queued Arena follow-up\"] .chat-queued-text") == kFollowUp;
    }, 15s)) << page(session, "return document.body.innerText");
    page(session, "document.querySelector('.arena-round').scrollIntoView({block: 'start'})");
    settle(session, "chat");
    session.screenshot("chat", "arena-round");
    // Opening the rubric first puts its text into the verdict picture.
    page(session, "document.querySelector('.arena-rubric').open = true");
    page(session, "document.querySelector('.arena-judgment').scrollIntoView({block: 'start'})");
    settle(session, "chat");
    session.screenshot("chat", "arena-verdict");

    // Rubric feedback, saved on the current revision.
    ASSERT_TRUE(click(session, ".arena-judgment", "Give rubric feedback"));
    ASSERT_TRUE(session.wait_until([&] {
        return page(session, "return document.querySelector('dialog[aria-label=\"Arena judge rubric\"] textarea')?.value ?? ''") ==
               "Reward answers that say how to undo a change.";
    }, 15s));
    page(session, "document.querySelector('dialog[aria-label=\"Arena judge rubric\"] textarea').focus()");
    // Selects the old text so that typing replaces it instead of adding to it.
    display_->run({"xdotool", "key", "ctrl+a"});
    display_->run({"xdotool", "type", "--delay", "8", "Reward answers that name the exact setting and how to undo it."});
    const std::string feedback = "Reward answers that name the exact setting and how to undo it.";
    // Key presses may reach the page after xdotool has returned, so the full text is awaited
    // before saving.
    ASSERT_TRUE(session.wait_until([&] {
        return page(session, "return document.querySelector('dialog[aria-label=\"Arena judge rubric\"] textarea').value") == feedback &&
               text_of(session, "dialog[aria-label=\"Arena judge rubric\"] .arena-dialog-buttons").find("Save and rejudge this pair") !=
                   std::string::npos;
    }, 15s));
    settle(session, "chat");
    session.screenshot("chat", "arena-rubric");
    // click compares the whole trimmed label, so this cannot hit "Save and rejudge this pair".
    ASSERT_TRUE(click(session, "dialog[aria-label=\"Arena judge rubric\"]", "Save feedback"));
    ASSERT_TRUE(session.wait_until([&] {
        return page(session, "return Boolean(document.querySelector('dialog[aria-label=\"Arena judge rubric\"]'))") == false;
    }, 15s)) << page(session, "return document.body.innerText");
    // The script began at revision 2, and one save gives 3. Reading it from the fake shows that
    // the feedback reached the service, not just that the dialog closed.
    EXPECT_EQ(arena.rubric(), (Json{{"criticism", feedback}, {"revision", 3}}));

    // Continuing with B sends the queued follow-up with B's model.
    followed_up = true;
    ASSERT_TRUE(click(session, "article[aria-label=\"Answer B\"]", "Continue with B"));
    ASSERT_TRUE(service.wait_for_requests("/api/desktop-ai/stream", 1, 15s)) << page(session, "return document.body.innerText");
    Json follow_up = Json::parse(service.requests_to("/api/desktop-ai/stream")[0].body);
    EXPECT_EQ(follow_up["requestId"], "followup_arena-1");
    EXPECT_EQ(follow_up["model"], "deep");
    EXPECT_EQ(follow_up["prompt"], kFollowUp);
    EXPECT_EQ(follow_up["conversationId"], kConversation);
    EXPECT_EQ(arena.round()["chosen"], "b");
    // Three complete assistant entries are the earlier answer, the chosen one and the follow-up's.
    // The pair must be gone as well, so the round no longer stands beside the turn it became.
    ASSERT_TRUE(session.wait_until([&] {
        return page(session, "return document.querySelectorAll('.chat-page:not([hidden]) .chat-entry-assistant[data-status=\"complete\"]').length") == 3 &&
               page(session, "return Boolean(document.querySelector('.arena-pair'))") == false;
    }, 20s)) << page(session, "return document.body.innerText");
    // Index 1 is the chosen answer, since the earlier exchange holds index 0.
    EXPECT_NE(page(session, "return document.querySelectorAll('.chat-entry-assistant .chat-speaker')[1]?.textContent ?? ''")
                  .get<std::string>()
                  .find("Picked B · Deep model"),
              std::string::npos);
    EXPECT_EQ(text_of(session, ".chat-model-trigger").rfind("Deep model", 0), 0u);
    // The follow-up's reply has ended in the page too.
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".utility-footer-text") == "Workspace chat"; }, 20s))
        << text_of(session, ".utility-footer-text");
    page(session, "document.querySelectorAll('.chat-entry-assistant')[1].scrollIntoView({block: 'start'})");
    settle(session, "chat");
    session.screenshot("chat", "arena-chosen");

    // This test put the session into the system keyring, so it takes it out again for whatever
    // runs next.
    ASSERT_TRUE(kova_desktop::login::delete_saved_session(*keyring).ok());
}

}  // namespace
}  // namespace kova_e2e
