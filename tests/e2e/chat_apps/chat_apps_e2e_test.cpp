// Chat apps in the real program. Two MCP servers run on loopback: the
// protocol's reference server (no sign-in) and a small app server that needs
// OAuth sign-in and has an app view. The Chat apps panel connects both
// through the core's fetch proxy; signing in goes through the desktop's
// browser (a stand-in that follows the redirects) back to the core's loopback
// listener, and the token lands in the keyring only. The fake workspace
// service then proposes a tool call of each app; each runs only on "Run
// tool", and the app view's own call waits for the user's approval.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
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

// The account id and the model id reappear in the other canned replies: conv-apps belongs to
// "acct", and each stream's closing event names "fast".
const char kAccounts[] = R"([{"id":"acct","email":"ann@example.com","model":"fast","modelLabel":"Fast model",
  "webSearch":true,"models":[{"id":"fast","label":"Fast model"}]}])";

// Binding with port 0 lets the kernel pick an unused loopback port, and getsockname reads back
// which one it chose. The socket is closed before returning so that the server started next can
// bind the same number.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The kernel reports the port in network byte order, while callers put it into text as a
    // decimal number.
    return ntohs(address.sin_port);
}

// Makes one connection attempt and drops it at once. The test polls this as its readiness check
// for the reference server, whose output it does not read.
bool accepts_connections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A Node program of the test, stopped with its process group.
class NodeServer {
public:
    NodeServer(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
        child_ = spawn(argv, env, true);
    }
    ~NodeServer() {
        terminate_group(child_);
        stop(child_);
    }
    // The destructor stops the child, so a copy would stop the same process twice.
    NodeServer(const NodeServer&) = delete;
    NodeServer& operator=(const NodeServer&) = delete;

    // The first line of its output that matches, within the limit.
    std::string wait_for_line(const std::regex& pattern, std::chrono::milliseconds limit) {
        // The steady clock keeps the limit correct even if the system time is changed during the
        // wait.
        auto deadline = std::chrono::steady_clock::now() + limit;
        std::string buffer;
        while (std::chrono::steady_clock::now() < deadline) {
            // Waiting in slices of 200 ms brings the loop back to its deadline check even when the
            // program prints nothing, so the limit is overrun by about one slice at most.
            pollfd p{child_.out, POLLIN, 0};
            if (::poll(&p, 1, 200) != 1) continue;
            char chunk[512];
            auto n = ::read(child_.out, chunk, sizeof chunk);
            // End of output or a read error ends the wait early, and the caller gets the same
            // empty string as on a timeout.
            if (n <= 0) break;
            // A read can stop in the middle of a line, so the unfinished tail stays in the buffer
            // until a later chunk completes it.
            buffer.append(chunk, static_cast<std::size_t>(n));
            std::smatch found;
            // Takes complete lines one by one; the erase step drops a line and its newline only
            // after it failed to match.
            for (std::size_t end; (end = buffer.find('\n')) != std::string::npos; buffer.erase(0, end + 1)) {
                std::string line = buffer.substr(0, end);
                // A pattern with a group yields just that group: with "^listening (\d+)$", the
                // line "listening 4123" gives "4123". Without a group the whole line is returned.
                if (std::regex_search(line, found, pattern)) return found.size() > 1 ? found[1].str() : line;
            }
        }
        return "";
    }

private:
    Child child_;
};

// The blank line ends an event in the event-stream format. dump() without indentation escapes
// newlines inside strings, so the event always fits on its single data line.
std::string sse(const Json& event) { return "data: " + event.dump() + "\n\n"; }

// Builds a complete reply of three events: start names the conversation, one delta carries the
// whole answer, and done closes it with the model.
FakeReply stream_of(const std::string& conversation, const std::string& answer) {
    return FakeReply::events({sse({{"type", "start"}, {"conversationId", conversation}}), sse({{"type", "delta"}, {"text", answer}}),
                              sse({{"type", "done"}, {"conversationId", conversation}, {"model", "fast"}})},
                             15ms);
}

// A message with an app proposes a call of that app's first tool; any other
// message gets a short answer.
FakeReply answer(const RecordedRequest& request) {
    // With exceptions turned off, a malformed body becomes a discarded value that is not an
    // object, so it falls through to the short answer instead of throwing inside the fake service.
    const Json body = Json::parse(request.body, nullptr, false);
    const std::string context = body.is_object() ? body.value("appContext", "") : "";
    // The app's JSON starts after the first newline of the context; the line before it is skipped.
    // An empty context has no newline and gets the short answer.
    auto line = context.find('\n');
    if (line == std::string::npos) return stream_of("conv-apps", "Noted.");
    const Json app = Json::parse(context.substr(line + 1), nullptr, false);
    // Turning away an empty tool list here keeps the access to the first tool below in range.
    if (!app.is_object() || app["tools"].empty()) return stream_of("conv-apps", "Noted.");
    const std::string tool = app["tools"][0]["name"];
    // These values are checked again later: the echo result must contain "Echo: hello from Kova",
    // and the view's pending call must show the city Oslo.
    const Json arguments = tool == "echo" ? Json{{"message", "hello from Kova"}} : Json{{"city", "Oslo"}};
    const Json proposal = {{"app", app["app"]}, {"tool", tool}, {"arguments", arguments}};
    // The proposal travels as a fenced mcp-app block inside ordinary answer text, and the test
    // then waits for the page to show it as a panel with a "Run tool" button.
    return stream_of("conv-apps", "Here is the call I propose:\n\n```mcp-app\n" + proposal.dump() + "\n```\n");
}

// Page helpers: React reads a field's value from its input event, so the
// value is set through the element's own setter.
const char kHelpers[] = R"(
window.__button = (text, root = document) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === text && !b.disabled);
window.__press = (text, root) => { const b = window.__button(text, root); if (b) b.click(); return Boolean(b); };
window.__type = (element, value) => {
  const prototype = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, 'value').set.call(element, value);
  element.dispatchEvent(new Event('input', {bubbles: true}));
};
window.__check = (name) => {
  const box = [...document.querySelectorAll('.chat-app-tool')].find((l) => l.querySelector('.chat-app-tool-name')?.textContent === name)?.querySelector('input');
  if (box && !box.checked) box.click();
  return Boolean(box);
};
)";

// Dumping the selector as JSON turns it into a quoted and escaped JavaScript string. A missing
// element reads as empty text, so callers can poll for it before it exists.
Json text_of(DesktopSession& session, const std::string& selector) {
    return session.eval("launcher", "return document.querySelector(" + Json(selector).dump() + ")?.textContent ?? ''");
}

// Retries until an enabled button with exactly this text exists, then clicks it. The search covers
// the whole document and takes the first match, so a text that occurs in several panels needs
// __press with a root instead.
bool press(DesktopSession& session, const std::string& text) {
    return session.wait_until([&] { return session.eval("launcher", "return window.__press(" + Json(text).dump() + ")") == true; }, 30s);
}

// The second animation frame callback runs only after the first frame was produced, so pending
// page changes have been drawn before the extra pause starts.
void settle(DesktopSession& session) {
    session.eval("launcher", "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    std::this_thread::sleep_for(400ms);
}

// Connects an app from the panel and enables the named tools.
void add_app(DesktopSession& session, const std::string& url, bool sign_in, const std::vector<std::string>& tools) {
    // The ASSERT macros leave a function with a plain return, so this helper has to return void.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", "return Boolean(document.querySelector('.chat-app-form input[type=url]'))") == true; }, 30s));
    session.eval("launcher", "window.__type(document.querySelector('.chat-app-form input[type=url]'), " + Json(url).dump() + ")");
    // A click toggles the box, so this relies on the form opening with it unchecked.
    if (sign_in) session.eval("launcher", "document.querySelector('.chat-app-check input').click()");
    ASSERT_TRUE(press(session, "Connect and review tools"));
    // For an app with sign-in, this wait also spans the whole trip through the browser and back,
    // hence the longer limit.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", "return Boolean(document.querySelector('.chat-app-review'))") == true; }, 60s))
        << session.eval("launcher", "return document.querySelector('.chat-apps')?.innerText ?? document.body.innerText");
    // __check clicks only a box that is still clear, so a tool that is already enabled stays
    // enabled. It returns false when the app does not list the tool, which fails here with the
    // tool's name.
    for (const auto& tool : tools) ASSERT_EQ(session.eval("launcher", "return window.__check(" + Json(tool).dump() + ")"), true) << tool;
}

// Waits for the reply proposing this tool to finish: the page opens the
// conversation again once a reply ends, and a press before that would land
// on a panel about to be replaced.
bool panel_ready(DesktopSession& session, const std::string& tool) {
    // Counts consecutive polls that found the panel ready. One miss resets it to zero, so four in
    // a row mean the panel stayed in place for at least 900 ms, the three pauses between them.
    int steady = 0;
    return session.wait_until([&] {
        // Looks at the last panel only, since earlier proposals may still be on the page. Its
        // header must end with the tool's name, nothing on the chat page may be busy, and its "Run
        // tool" button must be enabled.
        bool ready = session.eval("launcher", "const p = [...document.querySelectorAll('.mcp-panel')].at(-1); return Boolean(p) && p.querySelector('header span').textContent.endsWith(' · ' + " +
                                                  Json(tool).dump() + ") && !document.querySelector('.chat-page [aria-busy=true]') && Boolean(window.__button('Run tool', p))") == true;
        steady = ready ? steady + 1 : 0;
        if (steady < 4) std::this_thread::sleep_for(300ms);
        return steady >= 4;
    }, 30s);
}

void send_message(DesktopSession& session, const std::string& text) {
    session.eval("launcher", "const f = document.querySelector('textarea[aria-label=\"Chat message\"]'); window.__type(f, " + Json(text).dump() + "); f.focus();");
    // Gives the page time to take in the typed text before Send is clicked.
    settle(session);
    session.eval("launcher", "[...document.querySelectorAll('.chat-primary')].find((b) => b.textContent.startsWith('Send')).click()");
}

// Searches the whole content as bytes, so a match may span lines and binary files work too. An
// empty text would be found in every file, so callers must pass a non-empty one.
bool file_holds(const std::filesystem::path& file, const std::string& text) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str().find(text) != std::string::npos;
}

class ChatAppsE2E : public SharedDisplayTest {};

// The steps build on each other: the servers must answer before their URLs are used, the session
// must be in the keyring before the program restores it, and both apps must be saved before a chat
// can use them. Stream requests are counted across the whole test, so an added message shifts the
// later counts and indexes.
TEST_F(ChatAppsE2E, AppsConnectSignInRunOnlyWhenAskedAndHostTheirView) {
    // This server is told its port through PORT, while the forecast server reports its own in its
    // first matching output line.
    const int everything_port = free_port();
    NodeServer everything({"node", std::string(KOVA_WEB_MODULES) + "/@modelcontextprotocol/server-everything/dist/index.js", "streamableHttp"},
                          {{"PORT", std::to_string(everything_port)}});
    NodeServer forecast({"node", KOVA_APP_SERVER, KOVA_WEB_MODULES}, {});
    const std::string forecast_port = forecast.wait_for_line(std::regex(R"(^listening (\d+)$)"), 30s);
    ASSERT_FALSE(forecast_port.empty());
    // Tries for about 15 seconds, 150 rounds of 100 ms; the assertion after it probes once more
    // and reports a server that never came up.
    for (int i = 0; i < 150 && !accepts_connections(everything_port); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(accepts_connections(everything_port));
    const std::string everything_url = "http://127.0.0.1:" + std::to_string(everything_port) + "/mcp";
    const std::string forecast_url = "http://127.0.0.1:" + forecast_port + "/mcp";

    FakeWorkspaceService service;
    service.on("GET", "/api/desktop-ai/workspaces", FakeReply::json(200, kAccounts));
    service.on("GET", "/api/desktop-ai/conversations", FakeReply::json(200, R"({"conversations":[]})"));
    // Unlike the fixed replies around it, this one is computed for each request from the app
    // context that the page sent.
    service.respond("POST", "/api/desktop-ai/stream", answer);
    // This is what the page gets when it opens the conversation again after a reply; the id must
    // match the one that answer streams.
    service.on("GET", "/api/desktop-ai/conversations/conv-apps",
               FakeReply::json(200, Json{{"id", "conv-apps"}, {"accountId", "acct"}, {"messages", Json::array()}}.dump()));

    auto keyring = kova_desktop::native::make_system_keyring();
    ASSERT_TRUE(kova_desktop::login::store_saved_session(*keyring, "__Host-kova_session=chat-apps").ok());

    TestHome home("chat-apps");
    // The desktop's browser follows the sign-in page's redirects, which end
    // at the core's loopback listener.
    install_browser(home, "exec node -e 'fetch(process.argv[1]).then((r) => r.text())' \"$1\"");
    auto environment = environment_map(service.environment());
    environment["NO_AT_BRIDGE"] = "1";
    // Declared outside the block below because the log is searched after the session has ended.
    const auto log = home / "program.log";
    {
        DesktopSession session(*display_, home, environment, log);
        ASSERT_TRUE(session.wait_until([&] {
            return visible(session, "main") && own_page_loaded(session, "main");
        }, 60s));
        // Commands answer with a pair of status and body, so index 0 is the status.
        ASSERT_EQ(call_command(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})")[0], 200);
        ASSERT_EQ(call_command(session, "main", "utility_restore_session"), Json::parse(R"([200, "ready"])"));
        ASSERT_EQ(call_command(session, "main", "utility_show_launcher")[0], 200);
        ASSERT_TRUE(session.wait_until([&] {
            return visible(session, "launcher") &&
                   session.eval("launcher", "return Boolean(document.querySelector('button[aria-label=\"AI\"]'))") == true;
        }, 30s));
        ASSERT_TRUE(show_chat_page(session));
        // The helpers live on the launcher page's window, so they must be installed before press,
        // add_app or send_message is used, and a page reload would drop them.
        session.eval("launcher", kHelpers);
        // Listening starts before any app is connected, so the check at the end covers connecting,
        // signing in and the app view.
        session.eval("launcher", R"(
            window.__violations = [];
            document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));)");

        // The reference server: connected without sign-in, its echo tool enabled.
        ASSERT_TRUE(press(session, "Chat apps"));
        add_app(session, everything_url, false, {"echo"});
        ASSERT_TRUE(press(session, "Save tools"));

        // The app server: sign-in through the browser comes back to the core.
        add_app(session, forecast_url, true, {"show_forecast", "refresh_forecast"});
        EXPECT_EQ(text_of(session, ".chat-app-review .chat-app-identity strong"), "Forecast");
        settle(session);
        session.screenshot("launcher", "chat-apps-review");
        ASSERT_TRUE(press(session, "Save tools"));
        // Two rows mean that both apps were saved, not just reviewed.
        ASSERT_TRUE(session.wait_until([&] { return session.eval("launcher", "return document.querySelectorAll('.chat-app-row').length") == 2; }));
        settle(session);
        session.screenshot("launcher", "chat-apps-panel");

        // With a null value the command hands back what is stored for this server. The body is
        // itself a string of JSON, which is why it is parsed a second time below.
        const Json stored = call_command(session, "launcher", "utility_mcp_secret", Json{{"server", forecast_url}, {"value", nullptr}}.dump());
        ASSERT_EQ(stored[0], 200) << stored;
        const Json sign_in = Json::parse(stored[1].get<std::string>());
        const std::string token = sign_in["tokens"]["access_token"];
        // An empty token would be found in every file and make the search below meaningless.
        ASSERT_FALSE(token.empty());
        // Walks the test home while the program is still running and after sign-in has finished,
        // so anything written to disk on the way is included.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
            if (entry.is_regular_file()) {
                EXPECT_FALSE(file_holds(entry.path(), token)) << entry.path();
            }

        // A proposed echo runs only on the press; its result goes back into the chat.
        session.eval("launcher", "[...document.querySelectorAll('.chat-app-row')].find((r) => r.textContent.includes('127.0.0.1:" +
                                     std::to_string(everything_port) + "')).querySelector('.chat-app-primary').click()");
        // The wording does not steer the fake service, which looks only at the app context; the
        // app chosen just before decides which tool is proposed.
        send_message(session, "Say hello through the echo tool");
        ASSERT_TRUE(service.wait_for_requests("/api/desktop-ai/stream", 1, 20s));
        ASSERT_TRUE(panel_ready(session, "echo")) << session.eval("launcher", "return document.body.innerText");
        ASSERT_TRUE(press(session, "Run tool"));
        ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".mcp-result pre").get<std::string>().find("Echo: hello from Kova") != std::string::npos; }, 30s))
            << session.eval("launcher", "return document.querySelector('.mcp-panel')?.innerText ?? ''");
        ASSERT_TRUE(press(session, "Use result in chat"));
        ASSERT_TRUE(service.wait_for_requests("/api/desktop-ai/stream", 2, 20s));
        // Index 1 is the second stream request, the one sent by "Use result in chat".
        const Json result_turn = Json::parse(service.requests_to("/api/desktop-ai/stream")[1].body);
        EXPECT_EQ(result_turn["prompt"], "Result from mcp-servers/everything / echo\nEcho: hello from Kova") << result_turn.dump();
        // The app stays attached to the follow-up turn. As the fake service answers from that
        // context, this turn can bring another echo proposal, which is why later steps look at the
        // last panel and check its tool name.
        EXPECT_NE(result_turn.value("appContext", "").find("\"name\":\"echo\""), std::string::npos);

        // The forecast's view: its own call of a view-only tool waits for approval.
        ASSERT_TRUE(press(session, "Chat apps"));
        session.eval("launcher", "[...document.querySelectorAll('.chat-app-row')].find((r) => r.textContent.includes('Forecast')).querySelector('.chat-app-primary').click()");
        send_message(session, "What is the weather in Oslo?");
        ASSERT_TRUE(service.wait_for_requests("/api/desktop-ai/stream", 3, 20s));
        const Json forecast_turn = Json::parse(service.requests_to("/api/desktop-ai/stream")[2].body);
        // A tool only the view may call is never offered to the model.
        EXPECT_EQ(forecast_turn.value("appContext", "").find("refresh_forecast"), std::string::npos);
        ASSERT_TRUE(panel_ready(session, "show_forecast")) << session.eval("launcher", "return document.body.innerText");
        // Pressed within the last panel, because a search of the whole document could hit an
        // earlier echo panel first.
        ASSERT_TRUE(session.eval("launcher", "return window.__press('Run tool', [...document.querySelectorAll('.mcp-panel')].at(-1))") == true);
        // Running show_forecast loads the view, which then asks for refresh_forecast by itself;
        // that call stays pending until the press below.
        ASSERT_TRUE(session.wait_until([&] { return text_of(session, ".mcp-pending-call p") == "Allow refresh_forecast?"; }, 30s))
            << session.eval("launcher", "return [...document.querySelectorAll('.mcp-panel')].at(-1)?.innerText ?? ''");
        // The space after the colon matters: the page shows the arguments formatted, not in the
        // compact form that dump() gives.
        EXPECT_NE(text_of(session, ".mcp-pending-call pre").get<std::string>().find("\"city\": \"Oslo\""), std::string::npos);
        // Limited to the pending call's own box, so this approves the view's request rather than
        // running the panel's proposal again.
        ASSERT_TRUE(session.eval("launcher", "return window.__press('Run tool', document.querySelector('.mcp-pending-call'))") == true);
        // The view reports its new height once it has shown the refreshed forecast.
        ASSERT_TRUE(session.wait_until([&] {
            // getAttribute returns text, so the height is compared as a string; while there is no
            // iframe the value is null and the wait goes on.
            return session.eval("launcher", "return [...document.querySelectorAll('.mcp-panel iframe')].at(-1)?.getAttribute('height')") == "420";
        }, 30s)) << session.eval("launcher", "return [...document.querySelectorAll('.mcp-panel')].at(-1)?.innerText ?? ''");
        session.eval("launcher", "[...document.querySelectorAll('.mcp-panel')].at(-1).scrollIntoView({block: 'start'})");
        settle(session);
        std::this_thread::sleep_for(600ms);
        session.screenshot("launcher", "mcp-app-view-result");
        // Any content security policy violation recorded since the chat page opened fails the test
        // and is printed with its directive and blocked address.
        EXPECT_EQ(session.eval("launcher", "return window.__violations"), Json::array());
    }
    // Searches for the field name instead of the token's value, so a logged token response is
    // caught whatever token it carried.
    EXPECT_FALSE(file_holds(log, "access_token"));
}

}  // namespace
}  // namespace kova_e2e
