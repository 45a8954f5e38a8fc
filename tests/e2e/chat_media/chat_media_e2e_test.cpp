// What a chat message carries and shows, in the real program against the
// fake workspace service: an image pasted into the composer, a skill chosen
// in the skills panel, and a reply whose interactive preview runs in its
// sandboxed widget frame, which loads once, only in its own window, and
// reaches no origin it was not granted.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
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

// The only account on offer. Its id "acct" is also the accountId of the stored conversation, and
// its model "fast" is the one the stream names in its done event.
const char kAccounts[] = R"([{"id":"acct","email":"ann@example.com","model":"fast","modelLabel":"Fast model",
  "webSearch":true,"models":[{"id":"fast","label":"Fast model"}]}])";

// The widget reports to its host what it could and could not do.
std::string widget_html(const std::string& outside_origin) {
    // The string is split only to put outside_origin into the first fetch. "ready" is posted
    // before the probes, so it shows that the script ran even if everything after it is refused.
    // Reading parent.document from another origin throws, and the catch turns that into "blocked".
    // With no-cors a request that got through resolves without any CORS header, so a rejection is
    // not just a missing header. The target '*' lets the report reach the host page whatever its
    // origin is.
    return R"(<!doctype html><html><body style="margin:0;font:14px system-ui,sans-serif;background:#fbf8ff;color:#2a2233">
<div style="padding:14px 18px">
<div style="font-weight:600;font-size:15px;margin-bottom:10px">Rollout by region</div>
<div style="display:grid;grid-template-columns:90px 1fr 44px;gap:8px 10px;align-items:center">
<span>Europe</span><div style="height:10px;border-radius:5px;background:#eadcf9"><div style="width:92%;height:10px;border-radius:5px;background:#8f5bd6"></div></div><span>92%</span>
<span>Americas</span><div style="height:10px;border-radius:5px;background:#eadcf9"><div style="width:74%;height:10px;border-radius:5px;background:#a77be3"></div></div><span>74%</span>
<span>Asia</span><div style="height:10px;border-radius:5px;background:#eadcf9"><div style="width:51%;height:10px;border-radius:5px;background:#c09cf0"></div></div><span>51%</span>
</div>
<div id="note" style="margin-top:12px;color:#6b5f78;font-size:12px">Checking isolation…</div>
</div>
<script>
const report = (kind, outcome) => parent.postMessage({widget: 'rollout', kind, outcome}, '*');
report('ready', 'ran');
let parentOutcome = 'blocked';
try { parentOutcome = parent.document ? 'reached' : 'blocked'; } catch (e) { parentOutcome = 'blocked'; }
report('parent', parentOutcome);
fetch(')" + outside_origin + R"(/api/widget-leak', {mode: 'no-cors'})
  .then(() => report('fetch', 'reached'), () => report('fetch', 'blocked'));
fetch('ipc://localhost/utility_settings', {method: 'POST', body: '{}'})
  .then(() => report('bridge', 'reached'), () => report('bridge', 'blocked'));
document.getElementById('note').textContent = 'Updated 5 minutes ago · 3 regions';
</script></body></html>)";
}

// The pieces join into one line of SVG. The script at its end is there to be removed: the test
// looks for the label "Staged" and for no trace of "script" in the picture that is drawn.
const char kIllustration[] =
    R"(<svg viewBox="0 0 360 120" width="360" height="120"><rect x="0" y="0" width="360" height="120" rx="14" fill="#241e2c"/>)"
    R"(<line x1="30" y1="64" x2="330" y2="64" stroke="#51455e" stroke-width="4"/>)"
    R"(<circle cx="60" cy="64" r="14" fill="#cb9ff8"/><circle cx="180" cy="64" r="14" fill="#a77be3"/>)"
    R"(<circle cx="300" cy="64" r="14" fill="#6f4fa0"/><text x="60" y="104" fill="#f4eff8" font-size="13" text-anchor="middle">Beta</text>)"
    R"(<text x="180" y="104" fill="#f4eff8" font-size="13" text-anchor="middle">Staged</text>)"
    R"(<text x="300" y="104" fill="#f4eff8" font-size="13" text-anchor="middle">Everyone</text>)"
    R"(<script>alert(1)</script></svg>)";

// One server-sent event. dump() without an indent escapes line breaks inside strings, so the JSON
// stays on a single data line, and the blank line ends the event.
std::string sse(const Json& event) { return "data: " + event.dump() + "\n\n"; }

FakeReply reply_stream(const std::string& outside_origin) {
    // Both fenced blocks are closed and have text or a blank line around them, so the page gets
    // one html block and one svg block out of ordinary Markdown.
    const std::string answer = "Here is the rollout at a glance.\n\n```html\n" + widget_html(outside_origin) +
                               "\n```\n\nAnd the stages it goes through:\n\n```svg\n" + kIllustration + "\n```\n";
    std::vector<std::string> pieces{sse({{"type", "start"}, {"conversationId", "conv-media"}})};
    // The cuts fall wherever the count lands, inside tags and fences too, so the page has to join
    // the deltas before it can read a block. substr shortens the last piece: 1000 bytes would go
    // out as 400, 400 and 200.
    for (std::size_t at = 0; at < answer.size(); at += 400)
        pieces.push_back(sse({{"type", "delta"}, {"text", answer.substr(at, 400)}}));
    // The done event names the same conversation as the start event; the test later waits for the
    // reply's status to read "complete".
    pieces.push_back(sse({{"type", "done"}, {"conversationId", "conv-media"}, {"model", "fast"}}));
    return FakeReply::events(pieces, 20ms);
}

// Writes one skill as a folder with a SKILL.md in it. The name is both the folder and the front
// matter's name. The description goes in unquoted, so it has to stay on one line.
void write_skill(const std::filesystem::path& root, const std::string& name, const std::string& description,
                 const std::string& body) {
    // An ofstream does not create folders, so the whole path has to exist first. A root that an
    // earlier skill already made is no error.
    std::filesystem::create_directories(root / name);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the function returns.
    std::ofstream(root / name / "SKILL.md") << "---\nname: " << name << "\ndescription: " << description << "\n---\n"
                                            << body;
}

// Waits for two animation frames. The first callback runs before the next paint and the second
// after it, so a screenshot taken next shows the page's latest state.
void settle(DesktopSession& session, const std::string& window) {
    session.eval(window, "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
}

// Dumping the selector as JSON makes it a quoted script string, so quotes inside it do no harm. No
// match gives "", which lets a wait poll for text before the element exists.
Json text_of(DesktopSession& session, const std::string& window, const std::string& selector) {
    return session.eval(window, "return document.querySelector(" + Json(selector).dump() + ")?.textContent ?? ''");
}

// Messages that widget frames posted to a page, recorded from now on.
void record_widget_messages(DesktopSession& session, const std::string& window) {
    // Call this once per page and before the frames load: a second call would add a second
    // listener and record each message twice. To start afresh, the test sets window.__widget to []
    // instead, which works because the listener looks the list up for each message. An entry reads
    // like "ready:ran".
    session.eval(window, R"(
        window.__widget = [];
        window.addEventListener('message', (e) => { if (e.data && e.data.widget) window.__widget.push(e.data.kind + ':' + e.data.outcome); });)");
}

// A page where recording has not begun gives an empty list, the same as one where no widget spoke.
Json widget_messages(DesktopSession& session, const std::string& window) {
    return session.eval(window, "return window.__widget ?? []");
}

bool contains(const Json& list, const std::string& value) {
    for (const auto& item : list)
        if (item == value) return true;
    return false;
}

class ChatMediaE2E : public SharedDisplayTest {};

// One long run, because the later steps build on the earlier ones: the pasted image and the chosen
// skill go out with the question, and the reply to it brings the preview whose address is tried
// again.
TEST_F(ChatMediaE2E, ImageSkillAndWidgetInTheChatView) {
    // Declared before the session, so it is destroyed after it and still answers while the program
    // shuts down.
    FakeWorkspaceService service;
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, kAccounts));
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[]})"));
    // The service's own origin serves as the outside address, so a request that escaped the widget
    // would show up in the service's records.
    service.on("POST", "/api/desktop-ai/stream", reply_stream(service.origin()));
    // Stored without messages, so when the chat window opens this conversation, no preview from it
    // can mix with the frame the test adds there.
    service.on("GET", "/api/desktop-ai/conversations/conv-media",
               FakeReply::json(200, Json{{"id", "conv-media"}, {"accountId", "acct"}, {"messages", Json::array()}}.dump()));

    auto keyring = kova_desktop::native::make_system_keyring();
    // The session has to be in the keyring before utility_restore_session is called, which is
    // expected to answer "ready".
    ASSERT_TRUE(kova_desktop::login::store_saved_session(*keyring, "__Host-kova_session=chat-media").ok());

    TestHome home("chat-media");
    const auto skills = home / ".agent" / "skills";
    write_skill(skills, "release-notes", "Turn a list of changes into short, friendly release notes.",
                "Group the changes by area.\nLead with what users notice.\n");
    write_skill(skills, "incident-review", "Write a blameless review of an outage with a timeline.", "Use a timeline.\n");
    // This one sits under .agents while the other four sit under .agent, so the count of five and
    // the search below hold only if both folders are read.
    write_skill(home / ".agents" / "skills", "rollout-plan", "Plan a staged rollout with checkpoints per region.",
                "List the stages and the checks that gate each one.\n");
    write_skill(skills, "meeting-notes", "Summarise a meeting into decisions and owners.", "Decisions first.\n");
    write_skill(skills, "weekly-digest", "A short weekly digest of a project's activity.", "Keep it under ten lines.\n");

    // Nothing here needs the accessibility bus; under load its start-up
    // alone can hold a new program for half a minute.
    auto environment = environment_map(service.environment());
    environment["NO_AT_BRIDGE"] = "1";
    DesktopSession session(*display_, home, environment);
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }, 60s));
    ASSERT_EQ(call_command(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})")[0], 200);
    ASSERT_EQ(call_command(session, "main", "utility_restore_session"), Json::parse(R"([200, "ready"])"));
    ASSERT_EQ(call_command(session, "main", "utility_show_launcher")[0], 200);
    // The window being visible does not mean its page has built its controls, so the AI button is
    // waited for as well.
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "launcher") &&
               session.eval("launcher", "return Boolean(document.querySelector('button[aria-label=\"AI\"]'))") == true;
    }, 30s));
    ASSERT_TRUE(show_chat_page(session));
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, "launcher", ".chat-page:not([hidden]) .chat-empty h2") == "Ask Kova"; }, 30s))
        << session.eval("launcher", "return document.body.innerText");

    // An image on the clipboard, pasted into the composer with the keyboard.
    const auto picture = home / "sunset.png";
    ASSERT_EQ(display_->run({"/usr/bin/convert", "-size", "360x240", "gradient:#f7b267-#6f4fa0", "-swirl", "40",
                             picture.string()}), 0);
    // The clipboard belongs to a running program under X11; xclip stays in the background and
    // hands out the file when the page asks for image/png.
    ASSERT_EQ(display_->run({"/usr/bin/xclip", "-selection", "clipboard", "-t", "image/png", "-i", picture.string()}), 0);
    session.eval("launcher", "document.querySelector('textarea[aria-label=\"Chat message\"]').focus();");
    const std::string thumbnail = ".chat-attachment img[alt='Attached image preview']";
    // A broken image also counts as complete, but its natural width is 0, so both are checked.
    auto thumbnail_shows = [&] {
        return session.eval("launcher", "const i = document.querySelector(\"" + thumbnail + "\"); return Boolean(i && i.complete && i.naturalWidth > 0)") == true;
    };
    // A key lost under load is pressed again; the same picture is one attachment.
    bool shown = false;
    // At most three presses with up to 15 seconds after each. The loop ends at the first one that
    // brings up the thumbnail.
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        display_->run({"xdotool", "key", "ctrl+v"});
        shown = session.wait_until(thumbnail_shows, 15s);
    }
    ASSERT_TRUE(shown) << session.eval("launcher", "return document.body.innerText");
    EXPECT_EQ(text_of(session, "launcher", ".chat-attachment"), "Image ×");

    // A skill from the skills panel, found by searching the words of its name.
    session.eval("launcher", "[...document.querySelectorAll('.chat-composer-actions button')].find((b) => b.textContent === 'Skills').click()");
    // Five skills are on disk, but the panel shows four at first. The heading still counts all
    // five, and the button offers the remaining 5 - 4 = 1.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", "return document.querySelectorAll('.chat-skill').length") == 4; }, 15s))
        << session.eval("launcher", "return document.body.innerText");
    EXPECT_EQ(text_of(session, "launcher", ".chat-skills h2"), "Skills 5");
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('.chat-skills-more')?.textContent"), "Show more skills (1)");
    settle(session, "launcher");
    session.screenshot("launcher", "chat-media-skills");
    // xdotool types into whatever has the focus, so the search field must have it before the first
    // key.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.activeElement?.getAttribute('aria-label') ?? ''") == "Search skills";
    }, 10s));
    display_->run({"xdotool", "type", "--delay", "20", "rollout plan"});
    // Typed with a space, the words still have to find the hyphenated "rollout-plan", and leave
    // out the other four.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", "return document.querySelectorAll('.chat-skill').length") == 1; }, 10s));
    session.eval("launcher", "document.querySelector('.chat-skill').click()");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, "launcher", ".chat-chosen-skill-name") == "$rollout-plan"; }, 15s))
        << session.eval("launcher", "return document.body.innerText");
    // Choosing the skill hands the keyboard back to the composer.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.activeElement?.getAttribute('aria-label') ?? ''") == "Chat message";
    }, 10s));
    const std::string question = "How far along is the rollout?";
    auto composer_value = [&] {
        return session.eval("launcher", "return document.querySelector('textarea[aria-label=\"Chat message\"]').value");
    };
    display_->run({"xdotool", "type", "--delay", "15", question});
    // Under load the web view can miss a key: type the question again over the field's text.
    if (!session.wait_until([&] { return composer_value() == question; }, 15s)) {
        // Clears whatever part of the question arrived, so the second try does not add to it, and
        // types with twice the pause between keys.
        display_->run({"xdotool", "key", "ctrl+a", "BackSpace"});
        display_->run({"xdotool", "type", "--delay", "30", question});
    }
    // The exact text is needed before Return is pressed, since the prompt that was sent is
    // compared word for word.
    ASSERT_TRUE(session.wait_until([&] { return composer_value() == question; }, 30s)) << composer_value();
    settle(session, "launcher");
    session.screenshot("launcher", "chat-media-attachment");

    // Sent: the image as a JPEG attachment, the skill as context, its name opening the prompt.
    record_widget_messages(session, "launcher");
    // The recorder is already in place when the question goes out, so no message from the coming
    // preview can be missed.
    display_->run({"xdotool", "key", "Return"});
    // Waiting for the first request makes it valid to take element 0 on the next line.
    ASSERT_TRUE(service.wait_for_requests("/api/desktop-ai/stream", 1, 20s));
    const Json body = Json::parse(service.requests_to("/api/desktop-ai/stream")[0].body);
    EXPECT_EQ(body["prompt"], "$rollout-plan\n\nHow far along is the rollout?");
    ASSERT_EQ(body["images"].size(), 1u);
    // The clipboard held a PNG, so the picture was converted on its way to the service.
    EXPECT_EQ(body["images"][0]["mimeType"], "image/jpeg");
    // rfind from position 0 can only match at the start, so 0 means the data begins with these
    // characters; a "data:" prefix in front of them would fail.
    EXPECT_EQ(body["images"][0]["data"].get<std::string>().rfind("/9j/", 0), 0u);
    // The body follows the title line directly, so the front matter with the description is not in
    // between.
    EXPECT_NE(body["skillContext"].get<std::string>().find("Skill: rollout-plan\nList the stages"), std::string::npos);
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelector('.chat-entry-assistant')?.dataset.status ?? ''") == "complete";
    }, 30s)) << session.eval("launcher", "return document.body.innerText");
    // Sending empties the composer: the image must not go out again with the next question.
    EXPECT_EQ(session.eval("launcher", "return document.querySelectorAll('.chat-attachment').length"), 0);
    // The illustration is drawn without its script.
    Json svg = session.eval("launcher", "return decodeURIComponent(document.querySelector('img.chat-svg')?.src ?? '')");
    EXPECT_NE(svg.get<std::string>().find("Staged"), std::string::npos);
    EXPECT_EQ(svg.get<std::string>().find("script"), std::string::npos);

    // The preview runs after the press, once, in its sandboxed frame.
    session.eval("launcher", "document.querySelector('.chat-visual-run').click()");
    // The two fetches settle on their own time, so their outcomes are polled for along with
    // "ready".
    ASSERT_TRUE(session.wait_until([&] {
        Json seen = widget_messages(session, "launcher");
        return contains(seen, "ready:ran") && contains(seen, "fetch:blocked") && contains(seen, "bridge:blocked");
    }, 20s)) << widget_messages(session, "launcher");
    Json seen = widget_messages(session, "launcher");
    // The parent probe runs and reports before either fetch is started, so its message is already
    // in the list once theirs are.
    EXPECT_TRUE(contains(seen, "parent:blocked")) << seen;
    EXPECT_FALSE(contains(seen, "fetch:reached")) << seen;
    // A fetch can be rejected after its request has left, so the widget's own word is not enough:
    // the service must not have seen one either.
    EXPECT_TRUE(service.requests_to("/api/widget-leak").empty());
    const std::string address = session.eval("launcher", "return document.querySelector('iframe.chat-widget').src").get<std::string>();
    EXPECT_EQ(address.rfind("kova-widget://localhost/", 0), 0u);
    // The value must be exactly this. Adding allow-same-origin would give the frame a real origin
    // in place of an opaque one.
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('iframe.chat-widget').getAttribute('sandbox')"), "allow-scripts");

    // The same address a second time: nothing runs.
    session.eval("launcher", "window.__widget = []; const f = document.createElement('iframe'); f.id = 'again'; f.src = " +
                                 Json(address).dump() + "; document.body.append(f);");
    // Silence cannot be polled for, so the test gives the frame a fixed time to speak. The list
    // was emptied just before, so even a single "ready" would show.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(widget_messages(session, "launcher"), Json::array());
    session.eval("launcher", "document.getElementById('again').remove()");

    // The reply with its running preview and its illustration.
    session.eval("launcher", "document.querySelector('.chat-entry-user')?.scrollIntoView({block: 'start'})");
    settle(session, "launcher");
    // settle follows the launcher page's frames, not those inside the widget, so the preview gets
    // some extra time to be drawn.
    std::this_thread::sleep_for(500ms);
    session.screenshot("launcher", "chat-media-widget");
    session.eval("launcher", "document.querySelector('.chat-visual')?.scrollIntoView({block: 'start'})");
    settle(session, "launcher");
    session.screenshot("launcher", "chat-media-visuals");

    // A page registered by the launcher does not load in the chat window, and still loads in its own.
    Json registered = call_command(session, "launcher", "utility_widget_page",
                                   Json{{"html", widget_html(service.origin())}, {"policyOptions", nullptr}}.dump());
    ASSERT_EQ(registered[0], 200) << registered;
    // A fresh address that no frame has loaded yet. It has to stay so until the chat window has
    // tried it, because an address runs only once.
    const std::string other = registered[1].get<std::string>();
    ASSERT_EQ(call_command(session, "launcher", "utility_show_chat", R"({"input": {"conversationId": "conv-media"}})")[0], 200);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "chat") && own_page_loaded(session, "chat"); }, 30s));
    record_widget_messages(session, "chat");
    // The chat window tries first. When the launcher then loads the same address with success,
    // that also shows the refused attempt did not use it up.
    session.eval("chat", "const f = document.createElement('iframe'); f.src = " + Json(other).dump() + "; document.body.append(f);");
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(widget_messages(session, "chat"), Json::array());
    // The list is emptied first, so the "ready:ran" awaited below can only come from this frame.
    session.eval("launcher", "window.__widget = []; const f = document.createElement('iframe'); f.id = 'own'; f.src = " +
                                 Json(other).dump() + "; document.body.append(f);");
    EXPECT_TRUE(session.wait_until([&] { return contains(widget_messages(session, "launcher"), "ready:ran"); }, 15s));
    session.eval("launcher", "document.getElementById('own').remove()");

    // An outside page embedded in a widget loads in the widget's frame, not in
    // the browser; the same address anywhere else still goes to the browser.
    const std::string outside = service.origin() + "/embedded?from=widget";
    Json embed = call_command(session, "launcher", "utility_widget_page",
                              Json{{"html", ""}, {"policyOptions", {{"embed", outside}}}}.dump());
    ASSERT_EQ(embed[0], 200) << embed;
    session.eval("launcher", "const f = document.createElement('iframe'); f.id = 'embed'; f.src = " + embed[1].dump() +
                                 "; document.body.append(f);");
    // The addresses the program has passed on to the browser so far, as it reports them itself.
    auto opened_links = [&] { return session.request({{"op", "opened_links"}})["ok"]; };
    std::this_thread::sleep_for(3s);
    // Checked before the navigation below, which is meant to add an entry. Here the frame's load
    // must have added none.
    EXPECT_EQ(opened_links(), Json::array());
    const Json page = session.eval("launcher", "return location.href");
    // The same address, now as a navigation of the launcher page itself with the embedding frame
    // gone.
    session.eval("launcher", "document.getElementById('embed').remove(); location.href = " + Json(outside).dump());
    ASSERT_TRUE(session.wait_until([&] { return !opened_links().empty(); }, 15s));
    // Exactly one entry: the navigation was passed on once, and the frame's earlier load left
    // nothing behind.
    EXPECT_EQ(opened_links(), Json::array({outside}));
    // The launcher must still be on its own page: the address went to the browser instead of
    // replacing it.
    EXPECT_EQ(session.eval("launcher", "return location.href"), page);


    // The keyring lies outside the test's home folder object, so the saved session is removed by
    // hand.
    ASSERT_TRUE(kova_desktop::login::delete_saved_session(*keyring).ok());
}

}  // namespace
}  // namespace kova_e2e
