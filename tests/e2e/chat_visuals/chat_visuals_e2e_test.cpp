// The visuals of a reply, in the real program against the fake workspace
// service: a PDF attached in the composer and sent with its context, then a
// reply holding a chart, a diagram, a reply form and a citation of the PDF.
// All four draw under the page's content-security policy without one
// violation; the form's submit sends its data as the next message, and the
// citation opens the reader at the cited page.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "login/saved_session.hpp"
#include "native/keyring.hpp"
#include "pdf_attachment.hpp"
#include "shared_display.hpp"

namespace kova_e2e {
namespace {

using kova_desktop::testing::FakeReply;
using kova_desktop::testing::FakeWorkspaceService;
using kova_desktop::testing::RecordedRequest;

// One account, whose id "acct" is also the accountId of the conversation served below; "fast" is
// the model the stream's closing event names.
const char kAccounts[] = R"([{"id":"acct","email":"ann@example.com","model":"fast","modelLabel":"Fast model",
  "webSearch":true,"models":[{"id":"fast","label":"Fast model"}]}])";

// Two rows per week, one for each plan. The title is what the chart's caption is checked for, and
// the field title "Week" is what the readout begins with when the pointer is over a bar.
const char kChart[] = R"({"title":"Weekly sign-ups","mark":"bar",
"data":{"values":[{"week":"W1","signups":42,"plan":"Free"},{"week":"W1","signups":18,"plan":"Pro"},
{"week":"W2","signups":55,"plan":"Free"},{"week":"W2","signups":23,"plan":"Pro"},
{"week":"W3","signups":61,"plan":"Free"},{"week":"W3","signups":31,"plan":"Pro"}]},
"encoding":{"x":{"field":"week","type":"nominal","title":"Week"},"y":{"field":"signups","type":"quantitative","title":"Sign-ups"},
"color":{"field":"plan","type":"nominal","title":"Plan"}}})";

// Three connections, in this order: A to B with the label "review", B to C, A to D. The walk's
// "1/3 · Draft → Approved · review" depends on that count, that order and that label.
const char kDiagram[] = "flowchart LR\n  A[Draft] -->|review| B[Approved]\n  B --> C[Published]\n  A --> D[Archived]";

// Three messages in order: create the surface, give it components, fill its data. Components are a
// flat list that refer to each other by id, and the two fields are bound by path to /owner and
// /notify. The values set last, Ann and true, are therefore what an untouched form submits.
const char kForm[] = R"([{"version":"v0.9","createSurface":{"surfaceId":"launch","catalogId":"https://a2ui.org/specification/v0_9/catalogs/basic/catalog.json"}},
{"version":"v0.9","updateComponents":{"surfaceId":"launch","components":[
{"id":"root","component":"Column","children":["intro","name","notify","send"]},
{"id":"intro","component":"Text","text":"Who owns the launch?"},
{"id":"name","component":"TextField","label":"Owner","value":{"path":"/owner"}},
{"id":"notify","component":"CheckBox","label":"Notify the team","value":{"path":"/notify"}},
{"id":"send","component":"Button","child":"sendLabel","action":{"event":{"name":"submit"}}},
{"id":"sendLabel","component":"Text","text":"Send"}]}},
{"version":"v0.9","updateDataModel":{"surfaceId":"launch","path":"/","value":{"owner":"Ann","notify":true}}}])";

// A blank line ends a server-sent event. dump() escapes line breaks inside strings, so even a
// delta with code fences stays on one data line.
std::string sse(const Json& event) { return "data: " + event.dump() + "\n\n"; }

// Builds a whole streamed answer: a start event, the text in pieces, a done event. Start and done
// carry the same conversation id; an empty answer would give those two alone.
FakeReply stream_of(const std::string& conversation, const std::string& answer) {
    std::vector<std::string> pieces{sse({{"type", "start"}, {"conversationId", conversation}})};
    // Pieces of at most 300 bytes, so 700 bytes would go as 300, 300 and 100. The cuts ignore
    // fences and JSON, so the page has to join the deltas before a visual is complete. They also
    // ignore character borders: keep answers ASCII, because dump() throws on half a UTF-8
    // character.
    for (std::size_t at = 0; at < answer.size(); at += 300)
        pieces.push_back(sse({{"type", "delta"}, {"text", answer.substr(at, 300)}}));
    pieces.push_back(sse({{"type", "done"}, {"conversationId", conversation}, {"model", "fast"}}));
    return FakeReply::events(pieces, 15ms);
}

// The first message names the PDF; the reply cites its second page and
// holds one of each visual. A form response gets a short answer.
FakeReply answer(const RecordedRequest& request) {
    // Parsing without exceptions: a body that isn't JSON becomes a discarded value, which is no
    // object, so the prompt is empty and the short answer is sent.
    const Json body = Json::parse(request.body, nullptr, false);
    const std::string prompt = body.is_object() ? body.value("prompt", "") : "";
    std::smatch found;
    // The id is made by the program at attach time, so it is read back from the prompt: 36
    // characters of lowercase hex digits and dashes.
    static const std::regex kNamed(R"(Attached PDF \[([0-9a-f-]{36})\])");
    if (!std::regex_search(prompt, found, kNamed)) return stream_of("conv-visuals", "Thanks, noted.");
    const std::string id = found[1];
    // The link's fragment joins the attachment's id and the page, "-p2" for page 2. Each fence's
    // language name picks the visual, and the blank lines keep the fences apart from the prose.
    const std::string reply = "The checklist is on [p. 2](#kova-pdf-" + id + "-p2).\n\n```vega-lite\n" + kChart +
                              "\n```\n\nThe path a document takes:\n\n```mermaid\n" + kDiagram +
                              "\n```\n\nTell me who owns it:\n\n```a2ui\n" + kForm + "\n```\n";
    return stream_of("conv-visuals", reply);
}

// A frame callback runs before its own frame is painted; the second one runs only after the first
// frame has had its turn, so earlier changes are on screen.
void settle(DesktopSession& session) {
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
}

// Dumping the selector as JSON gives a quoted JavaScript string with its inner quotes escaped. A
// missing element reads as an empty string, so callers can poll for one that isn't there yet.
Json text_of(DesktopSession& session, const std::string& selector) {
    return session.eval("launcher", "return document.querySelector(" + Json(selector).dump() + ")?.textContent ?? ''");
}

// The pause after the two frames gives slower drawing time to finish before the screenshot.
// Nothing is asserted here; callers wait for the visual first.
void show(DesktopSession& session, const std::string& selector, const std::string& name) {
    session.eval("launcher", "document.querySelector(" + Json(selector).dump() + ")?.scrollIntoView({block: 'start'})");
    settle(session);
    std::this_thread::sleep_for(400ms);
    session.screenshot("launcher", name);
}

// The reply form's one button, its submit, inside the renderer's shadow roots.
const char kFindSubmit[] = R"(
const find = (root) => {
  for (const element of root.querySelectorAll('*')) {
    if (element instanceof HTMLButtonElement) return element;
    if (element.shadowRoot) { const inner = find(element.shadowRoot); if (inner) return inner; }
  }
  return null;
};
const button = find(document.querySelector('.chat-form-surface'));
)";

class ChatVisualsE2E : public SharedDisplayTest {};

// One long run, since each step needs the one before: the citation needs the attached PDF's id,
// and the second request needs the form from the first reply.
TEST_F(ChatVisualsE2E, ChartDiagramFormAndPdfCitationDrawUnderThePolicy) {
    FakeWorkspaceService service;
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, kAccounts));
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[]})"));
    // A function and not a fixed reply, because the citation can be written only once the request
    // has brought the PDF's id.
    service.respond("POST", "/api/desktop-ai/stream", answer);
    // The same id as in the stream, with no messages: the visuals checked below are in the
    // streamed reply alone.
    service.on("GET", "/api/desktop-ai/conversations/conv-visuals",
               FakeReply::json(200, Json{{"id", "conv-visuals"}, {"accountId", "acct"}, {"messages", Json::array()}}.dump()));

    auto keyring = kova_desktop::native::make_system_keyring();
    // Stored before the program starts, so that the restore command below finds a session and
    // answers "ready". The test's last line takes it out of the keyring again.
    ASSERT_TRUE(kova_desktop::login::store_saved_session(*keyring, "__Host-kova_session=chat-visuals").ok());

    TestHome home("chat-visuals");
    auto environment = environment_map(service.environment());
    // Keeps GTK from loading its accessibility bridge, which would look for a bus the test doesn't
    // need.
    environment["NO_AT_BRIDGE"] = "1";
    // Declared after the service, the keyring and the home folder, so it is destroyed before them.
    DesktopSession session(*display_, home, environment);
    // Commands go through the main window's page, so it has to be both visible and loaded first.
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }, 60s));
    // The launcher is switched on before it is shown. Element 0 of a command's result is its
    // status, element 1 its value.
    ASSERT_EQ(call_command(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})")[0], 200);
    ASSERT_EQ(call_command(session, "main", "utility_restore_session"), Json::parse(R"([200, "ready"])"));
    ASSERT_EQ(call_command(session, "main", "utility_show_launcher")[0], 200);
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "launcher") &&
               session.eval("launcher", "return Boolean(document.querySelector('button[aria-label=\"AI\"]'))") == true;
    }, 30s));
    ASSERT_TRUE(show_chat_page(session));
    // The :not([hidden]) part matters: a chat page that is in the document but hidden doesn't
    // count.
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".chat-page:not([hidden]) .chat-empty h2") == "Ask Kova"; }, 30s))
        << session.eval("launcher", "return document.body.innerText");

    // Every policy violation from here on is kept.
    session.eval("launcher", R"(
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));)");

    // A three-page PDF chosen with "+ PDF": read on this machine, then shown in the composer.
    session.eval("launcher", attach_pdf_script("launch-plan.pdf", {"Quarterly plan overview",
                                                           "Launch checklist: owners sign off before the release.", "Appendix"}));
    // The PDF is read asynchronously, so the script's return doesn't mean the attachment is there.
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".chat-pdf-attachment") != ""; }, 30s))
        << session.eval("launcher", "return document.body.innerText");
    // textContent joins the text of child elements without spaces, which is why the × follows "AI"
    // directly.
    EXPECT_EQ(text_of(session, ".chat-pdf-attachment"), "launch-plan.pdf · 3 pages · extracted text to workspace AI×");
    session.eval("launcher", R"(
        const field = document.querySelector('textarea[aria-label="Chat message"]');
        const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
        set.call(field, 'Summarise the launch plan');
        field.dispatchEvent(new Event('input', {bubbles: true}));
        field.focus();)");
    settle(session);
    session.screenshot("launcher", "chat-visuals-pdf-attached");

    // The button is found by how its label starts, as the class alone may match others.
    session.eval("launcher", "[...document.querySelectorAll('.chat-primary')].find((b) => b.textContent.startsWith('Send')).click()");
    // Waiting for the first request makes index 0 below valid.
    ASSERT_TRUE(service.wait_for_requests("/api/desktop-ai/stream", 1, 20s));
    const Json body = Json::parse(service.requests_to("/api/desktop-ai/stream")[0].body);
    const std::string prompt = body["prompt"];
    // rfind from position 0 is a prefix test. The prompt is the typed text, a blank line and then
    // the tag that answer() searches for; the id after the bracket differs per run.
    EXPECT_EQ(prompt.rfind("Summarise the launch plan\n\nAttached PDF [", 0), 0u) << prompt;
    const std::string context = body.value("appContext", "");
    // The extracted pages travel in appContext, apart from the prompt. Page 2 holds the very
    // sentence the citation must lead to.
    EXPECT_NE(context.find("(launch-plan.pdf, 3 pages)"), std::string::npos) << context;
    EXPECT_NE(context.find("Page 2: Launch checklist: owners sign off before the release."), std::string::npos) << context;

    // The visuals are checked only once the entry is complete, when every delta has arrived.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelector('.chat-entry-assistant')?.dataset.status ?? ''") == "complete";
    }, 30s)) << session.eval("launcher", "return document.body.innerText");

    // The chart: drawn as SVG with its bars, in the dark palette.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", "return document.querySelectorAll('.chat-chart-plot svg path[fill=\"#b9a6ff\"], .chat-chart-plot svg .mark-rect path').length > 0") == true;
    }, 30s)) << session.eval("launcher", "return document.querySelector('.chat-chart')?.outerHTML ?? document.body.innerText");
    EXPECT_EQ(text_of(session, ".chat-chart .chat-visual-caption span"), "Weekly sign-ups");
    // Checked before the pointer event below, which replaces this hint.
    EXPECT_EQ(text_of(session, ".chat-chart-readout"), "Hover over a mark for its value.");
    // The pointer over a bar reads its row.
    session.eval("launcher", R"(
        const bar = document.querySelector('.chat-chart-plot svg .mark-rect path');
        const box = bar.getBoundingClientRect();
        const at = {clientX: box.x + box.width / 2, clientY: box.y + box.height / 2, bubbles: true, pointerId: 1};
        bar.dispatchEvent(new PointerEvent('pointermove', at));)");
    // Only the prefix is compared, so any of W1 to W3 passes, whichever bar comes first in the
    // SVG.
    EXPECT_TRUE(session.wait_until([&] { return text_of(session, ".chat-chart-readout").get<std::string>().rfind("Week: W", 0) == 0; }, 10s))
        << text_of(session, ".chat-chart-readout");
    show(session, ".chat-chart", "chat-visuals-chart");

    // The diagram: drawn by its worker, then one connection at a time.
    ASSERT_TRUE(session.wait_until([&] {
        // An image that failed to load also counts as complete; a natural width above zero shows
        // that it was decoded.
        return session.eval("launcher", "const i = document.querySelector('img[alt=\"Mermaid flowchart\"]'); return Boolean(i && i.complete && i.naturalWidth > 0)") == true;
    }, 30s)) << session.eval("launcher", "return document.querySelector('.chat-diagram, .chat-visual-fallback')?.innerText ?? ''");
    session.eval("launcher", "[...document.querySelectorAll('.chat-diagram button')].find((b) => b.textContent === 'Explore connections').click()");
    ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".chat-diagram-walk span") == "1/3 · Draft → Approved · review"; }, 10s))
        << text_of(session, ".chat-diagram-walk");
    show(session, ".chat-diagram", "chat-visuals-diagram");

    // The form: rendered by the agent-to-UI renderer; submit sends its data.
    ASSERT_TRUE(session.wait_until([&] {
        // kFindSubmit declares `button`, so the appended statement can use it. A plain document
        // query would not see into shadow roots.
        return session.eval("launcher", std::string(kFindSubmit) + "return Boolean(button)") == true;
    }, 20s)) << session.eval("launcher", "return document.querySelector('.chat-form, .chat-visual-fallback')?.outerHTML ?? ''");
    show(session, ".chat-form", "chat-visuals-form");

    // No visual broke the page's policy.
    EXPECT_EQ(session.eval("launcher", "return window.__violations"), Json::array());

    // The citation opens the reader at page 2, drawn on its canvas.
    session.eval("launcher", "document.querySelector('.chat-markdown a[href^=\"#kova-pdf-\"]').click()");
    // A canvas has a width by default, so the wait also asks that no note is left and that the
    // text layer has spans.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("launcher", R"(
            const canvas = document.querySelector('.pdf-reader canvas');
            return Boolean(canvas && canvas.width > 0 && !document.querySelector('.pdf-reader-area .pdf-reader-note') &&
              document.querySelectorAll('.pdf-reader .textLayer span').length > 0))") == true;
    }, 30s)) << session.eval("launcher", "return document.querySelector('.pdf-reader')?.innerText ?? document.body.innerText");
    EXPECT_EQ(text_of(session, ".pdf-reader h2"), "PDF citation · page 2");
    EXPECT_EQ(session.eval("launcher", "return document.querySelector('input[aria-label=\"PDF page\"]').value"), "2");
    // The heading and the page field only repeat the number; this text shows that the page itself
    // is the second one.
    EXPECT_NE(text_of(session, ".pdf-reader .textLayer").get<std::string>().find("Launch checklist"), std::string::npos);
    settle(session);
    std::this_thread::sleep_for(400ms);
    session.screenshot("launcher", "chat-visuals-pdf-reader");
    // The list is never reset, so this covers the reader as well as everything before it.
    EXPECT_EQ(session.eval("launcher", "return window.__violations"), Json::array());

    // Back to the chat; the form's submit sends the form's data as the next message.
    session.eval("launcher", "[...document.querySelectorAll('.pdf-reader button')].find((b) => b.textContent === 'Back to chat').click()");
    // The button is looked up afresh, since going back may have drawn the form again.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", std::string(kFindSubmit) + "return Boolean(button)") == true; }, 20s));
    session.eval("launcher", std::string(kFindSubmit) + "button.click()");
    // The count includes the first message, so 2 means one new request, found at index 1.
    ASSERT_TRUE(service.wait_for_requests("/api/desktop-ai/stream", 2, 20s));
    const Json second = Json::parse(service.requests_to("/api/desktop-ai/stream")[1].body);
    // Nobody edited the form, so these are the data model's starting values. The prompt has no PDF
    // tag, so answer() sends the short reply.
    EXPECT_EQ(second["prompt"], "Form response\n{\n  \"owner\": \"Ann\",\n  \"notify\": true\n}");
    // The conversation's PDF goes with the next message too.
    EXPECT_NE(second.value("appContext", "").find("(launch-plan.pdf, 3 pages)"), std::string::npos);

    ASSERT_TRUE(kova_desktop::login::delete_saved_session(*keyring).ok());
}

}  // namespace
}  // namespace kova_e2e
