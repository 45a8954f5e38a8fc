// The real program under Xvfb with openbox: the command bridge and its
// refusals in real web views, events and channels, single instance, window
// closing, zoom and saved placement.

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "desktop_session.hpp"
#include "shared_display.hpp"
#include "core/build_settings.hpp"
#include "shell/plugin_services.hpp"

namespace kova_e2e {
namespace {

// Waits for the start decision to settle on the main window and its own
// page to load, so that a page the test loads next is not replaced by it.
void wait_for_main(DesktopSession& session) {
    // The start may show the workspace window for a while, so a visible main window alone does not
    // mean that the decision is over. All three conditions have to hold in the same poll.
    ASSERT_TRUE(session.wait_until(
        [&] { return visible(session, "main") && !session.window("workspace") && own_page_loaded(session, "main"); },
        30s));
}

// A page of the application's own origin, loaded by the driver. It posts to
// the bridge the way the page-side client does.
const char* kBridgePage = R"(<!doctype html><html><body><script>
window.calls = [];
window.events = [];
window.channelMessages = [];
window.__KOVA_IPC__ = {
  event(handler, message) { window.events.push([handler, message.event, message.payload]); },
  channel(id, index, message) { window.channelMessages.push([id, index, message]); },
  channelEnd(id, index) { window.channelMessages.push([id, 'end', index]); },
};
window.invokeRaw = async (name, args) => {
  const r = await fetch('ipc://localhost/' + encodeURIComponent(name), {
    method: 'POST', headers: {'content-type': 'application/json'}, body: JSON.stringify(args ?? {})});
  return [r.status, await r.json()];
};
</script></body></html>)";

// Loads the bridge page into the main window as a page of the application's own origin.
void load_bridge_page(DesktopSession& session) {
    // The base address gives the HTML the application's own origin, which the bridge checks. The
    // load goes on after the request returns, so the wait looks for the function that the page's
    // script defines.
    session.request({{"op", "load_html"}, {"window", "main"}, {"html", kBridgePage}, {"base", "kova://localhost/index.html"}});
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return typeof window.invokeRaw") == "function"; }));
}

// Builds a script that calls one command without the helper page, for pages that lack invokeRaw.
// The command goes into the address as it stands, so the caller must percent-encode it. A fetch
// that is rejected becomes ['failed', reason], so the result is an array in either case and its
// first element tells what happened.
std::string probe_script(const std::string& command) {
    return "try { const r = await fetch('ipc://localhost/" + command +
           "', {method: 'POST', headers: {'content-type': 'application/json'}, body: '{}'});"
           " return [r.status, await r.text()]; } catch (e) { return ['failed', String(e)]; }";
}

class ShellE2E : public SharedDisplayTest {};

TEST_F(ShellE2E, MainWindowLoadsTheEmbeddedPageWithItsPolicy) {
    TestHome home("page");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    // Text inside the root element shows that the page's script has run and rendered, which a
    // finished load alone does not.
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("main", "return document.getElementById('root')?.textContent ?? ''") != "";
    }));
    // A script cannot read the headers its own document came with, so the page fetches its own
    // address again and reads the policy from that response.
    auto page = session.eval("main",
                             "const r = await fetch(location.href);"
                             "return {url: location.href, status: r.status, policy: r.headers.get('content-security-policy'),"
                             " desktop: window.__KOVA_DESKTOP__ === true, secure: isSecureContext}");
    EXPECT_EQ(page["url"], "kova://localhost/index.html");
    EXPECT_EQ(page["status"], 200);
    // Asserted before the searches below, because get<std::string>() throws on the null that a
    // missing header gives.
    ASSERT_TRUE(page["policy"].is_string());
    EXPECT_NE(page["policy"].get<std::string>().find("script-src"), std::string::npos);
    EXPECT_NE(page["policy"].get<std::string>().find("frame-ancestors 'self'"), std::string::npos);
    EXPECT_EQ(page["desktop"], true);
    EXPECT_EQ(page["secure"], true);
    session.screenshot("main", "page-main");
}

// A page of the application's own origin holding the real page-side client.
std::string client_page() {
    // The client script is read from the path given at build time and put inline, so the page
    // needs no second request. A file that cannot be read leaves an empty script, and the test
    // then stops at its wait for KovaDesktop.
    std::ifstream in(KOVA_E2E_CLIENT);
    std::stringstream script;
    script << in.rdbuf();
    return "<!doctype html><html><body><script>" + script.str() + "</script></body></html>";
}

TEST_F(ShellE2E, ClientInvokesListensAndReceivesChannelMessages) {
    TestHome home("bridge");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    // This page replaces the start-up page under the same address, which is why wait_for_main has
    // to come first.
    session.request({{"op", "load_html"}, {"window", "main"}, {"html", client_page()}, {"base", "kova://localhost/index.html"}});
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return typeof KovaDesktop") == "object"; }));
    EXPECT_EQ(session.eval("main", "return KovaDesktop.isDesktop()"), true);

    // Round trips: a JSON answer, the body's sentence, the shell's texts.
    auto settle = [&](const std::string& call) {
        // Turns a rejected call into a value: {ok: ...} for an answer and {error: ...} for a
        // refusal. Both can then be compared as plain JSON, and a call that fails does not end the
        // script.
        return session.eval("main", "try { return {ok: await " + call + "}; } catch (e) { return {error: e}; }");
    };
    EXPECT_EQ(settle("KovaDesktop.invoke('welcome_tour_step', {step: 2})"), Json({{"ok", 2}}));
    // No step is given this time, and the answer is still 2, the step set by the call before.
    EXPECT_EQ(settle("KovaDesktop.invoke('welcome_tour_step')"), Json({{"ok", 2}}));
    EXPECT_EQ(settle("KovaDesktop.invoke('open_workspace_search', {query: '   '})"),
              Json({{"error", "Enter something to search in Kova"}}));
    // An unknown command and a known service that the page may not use get different sentences.
    // The title service, asked for below, is open to the same page, so the refusal is for the
    // single service and not for all of them.
    EXPECT_EQ(settle("KovaDesktop.invoke('no_such_command')"), Json({{"error", "Command no_such_command not found"}}));
    EXPECT_EQ(settle("KovaDesktop.invoke('plugin:window|hide')"),
              Json({{"error", "Command plugin:window|hide not allowed by ACL"}}));
    EXPECT_EQ(settle("KovaDesktop.invoke('plugin:window|title')"), Json({{"ok", "Kova"}}));

    // listen: an event sent to this window reaches the handler; others do not.
    session.eval("main",
                 "window.got = []; window.unlisten = await KovaDesktop.listen('ping', (e) => got.push([e.event, e.payload]));"
                 "return null");
    // The event nobody listens to is sent first. Had it been delivered, it would stand in front of
    // the ping in the list, and the exact comparison below would fail.
    session.request({{"op", "emit"}, {"targets", {"main"}}, {"event", "other"}, {"payload", 0}});
    session.request({{"op", "emit"}, {"targets", {"main"}}, {"event", "ping"}, {"payload", {{"n", 1}}}});
    ASSERT_TRUE(session.wait_until([&] { return !session.eval("main", "return got").empty(); }));
    EXPECT_EQ(session.eval("main", "return got"), Json::parse(R"([["ping", {"n": 1}]])"));
    // The script awaits unlisten, so the second ping is sent after the handler is gone. Whether it
    // was really dropped is checked at the end of the test.
    session.eval("main", "await window.unlisten(); return null");
    session.request({{"op", "emit"}, {"targets", {"main"}}, {"event", "ping"}, {"payload", 2}});

    // A Channel hands over its numbered messages in order.
    auto channel = session.eval("main",
                                "window.seen = []; window.channel = new KovaDesktop.Channel((m) => seen.push(m));"
                                "return channel.id");
    // The channel's id, made in the page, is all the program needs to address it. The messages are
    // sent as one batch, and the page must see them one by one.
    session.request({{"op", "channel"}, {"window", "main"}, {"channel", channel}, {"messages", {"a", "b", "c"}}});
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return seen").size() == 3; }));
    EXPECT_EQ(session.eval("main", "return seen"), Json::parse(R"(["a", "b", "c"])"));
    // The channel messages were sent after the second ping and have arrived by now, so an event
    // that slipped through would have been counted too.
    EXPECT_EQ(session.eval("main", "return got.length"), 1) << "no event after unlisten";
    session.screenshot("main", "client-main");
}

// Three callers without rights try the bridge in turn: a remote page, which an application window
// does not even load, a sandboxed frame inside an application page, and a remote page in the
// workspace window. The counters are read before and after, so a refused call that still ran a
// command would show.
TEST_F(ShellE2E, PagesOfOtherOriginsSandboxedFramesAndTheWorkspaceWindowRunNothing) {
    httplib::Server server;
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>remote</title><p>remote page</p>", "text/html");
    });
    // Binding comes before the thread starts, so the port is already known when the address and
    // the session's environment are built.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    // listen_after_bind() blocks its thread until stop() is called, and destroying a thread that
    // is still joinable ends the process. A destructor does both steps, so a failed ASSERT that
    // leaves the test early is covered too. The session is declared later and so is destroyed
    // first, while the server still answers.
    struct StopServer {
        httplib::Server& server;
        std::thread& thread;
        ~StopServer() {
            server.stop();
            if (thread.joinable()) thread.join();
        }
    } stop_server{server, serving};
    std::string remote = "http://127.0.0.1:" + std::to_string(port) + "/page";

    TestHome home("refusals");
    // The remote page stands for the workspace service, whose pages the
    // workspace window shows.
    DesktopSession session(*display_, home, {{"KOVA_TEST_SERVICE_ORIGIN", "http://127.0.0.1:" + std::to_string(port)}});
    wait_for_main(session);
    // The start-up page's own first calls are over once the count holds
    // still for a second; on a loaded machine some come after its load.
    Json commands_before = session.request({{"op", "stats"}})["ok"]["commands"];
    // Four equal readings in a row, 250 ms apart, make the second. With a count of 7 and readings
    // 7, 8, 8, 8, 8, 8 the counter goes 1, 0, 1, 2, 3, 4: a change starts it again and becomes the
    // new value to compare with.
    for (int still = 0; still < 4;) {
        std::this_thread::sleep_for(250ms);
        Json now = session.request({{"op", "stats"}})["ok"]["commands"];
        still = now == commands_before ? still + 1 : 0;
        commands_before = now;
    }

    // An application window does not go to an http:// page at all: the
    // address goes to the browser and the window keeps its own page.
    const std::string own_page = "kova://localhost/index.html";
    ASSERT_TRUE(session.wait_until([&] { return session.window("main").value()["url"] == own_page; }));
    // The refusal has no page load to wait for, so the test waits for the address to turn up among
    // the opened links and then checks that the window's own address is unchanged.
    session.request({{"op", "navigate"}, {"window", "main"}, {"url", remote}});
    ASSERT_TRUE(session.wait_until([&] { return !session.request({{"op", "opened_links"}})["ok"].empty(); }));
    EXPECT_EQ(session.request({{"op", "opened_links"}})["ok"], Json::array({remote}));
    EXPECT_EQ(session.window("main").value()["url"], own_page);

    // A sandboxed frame inside an application page (origin "null").
    const std::string framed = R"(<!doctype html><body><script>
      window.frameResult = null;
      addEventListener('message', (e) => { window.frameResult = e.data; });
    </script><iframe sandbox="allow-scripts" srcdoc="<script>
      fetch('ipc://localhost/utility_settings', {method: 'POST', headers: {'content-type': 'application/json'}, body: '{}'})
        .then(async (r) => parent.postMessage([r.status, await r.text()], '*'))
        .catch((e) => parent.postMessage(['failed', String(e)], '*'));
    </script>"></iframe></body>)";
    session.request({{"op", "load_html"}, {"window", "main"}, {"html", framed}, {"base", "kova://localhost/index.html"}});
    // frameResult stays null until the message arrives. Either outcome of the fetch posts one, so
    // the wait ends for a refusal as well as for an answer.
    ASSERT_TRUE(session.wait_until([&] {
        auto r = session.eval("main", "return window.frameResult ?? null");
        return !r.is_null();
    }));
    auto from_frame = session.eval("main", "return window.frameResult");
    // Two outcomes are fine: the engine blocks the fetch, which gives 'failed', or the program
    // answers 400. The sentence can be checked in the second case only.
    EXPECT_NE(from_frame[0], 200);
    if (from_frame[0] == 400) {
        EXPECT_EQ(from_frame[1], "\"Command utility_settings not allowed by ACL\"");
    }

    // A remote page in the workspace window, opened by the application itself.
    session.request({{"op", "load_html"},
                     {"window", "main"},
                     {"html", kBridgePage},
                     {"base", "kova://localhost/index.html"}});
    // The framed page took the place of the page before it and has no invokeRaw, so the bridge
    // page is loaded and waited for before the shell's opener is called.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return typeof window.invokeRaw") == "function"; }));
    // The workspace window is created by the shell's own opener.
    session.eval("main", "return await window.invokeRaw('open_workspace')");
    ASSERT_TRUE(session.wait_until([&] { return session.window("workspace").has_value(); }));
    session.request({{"op", "navigate"}, {"window", "workspace"}, {"url", remote}});
    // The title belongs to the remote page, so the probes below surely run there and not in the
    // page the window opened with.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("workspace", "return document.title") == "remote"; }));
    // The same command is answered with 200 for application pages in other tests, so it is the
    // sender that makes the difference here.
    auto from_workspace = session.eval("workspace", probe_script("utility_settings"));
    EXPECT_NE(from_workspace[0], 200);
    // The encoded name stands for plugin:event|listen, because probe_script does not encode.
    // Services are tried apart from commands, so that neither kind is open to a remote page.
    auto plugin_from_workspace = session.eval("workspace", probe_script("plugin%3Aevent%7Clisten"));
    EXPECT_NE(plugin_from_workspace[0], 200);
    session.screenshot("workspace", "refusals-workspace");

    // Only the page's own open_workspace call reached the gate.
    auto stats = session.request({{"op", "stats"}})["ok"];
    // With 7 commands before, 8 are expected now. This is why the start-up calls had to die down
    // first: a late one would be counted here as well.
    EXPECT_EQ(stats["commands"], commands_before.get<int>() + 1);
    // The frame's fetch and the two workspace probes make three. The comparison allows more, as
    // the count covers the whole run of the program.
    EXPECT_GE(stats["refused"].get<int>(), 3);
}

// A loopback page server for navigations that must never load.
struct RemoteServer {
    // The server is declared before the thread that uses it, and the destructor body joins that
    // thread before either member is destroyed.
    httplib::Server server;
    std::thread serving;
    std::string address;
    RemoteServer() {
        server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!doctype html><title>remote</title><p>remote page</p>", "text/html");
        });
        int port = server.bind_to_any_port("127.0.0.1");
        // The thread keeps a pointer to this object, so the object has to stay where it was built
        // until the destructor has run.
        serving = std::thread([this] { server.listen_after_bind(); });
        address = "http://127.0.0.1:" + std::to_string(port) + "/page";
    }
    // stop() makes listen_after_bind() return, so the join that follows can finish.
    ~RemoteServer() {
        server.stop();
        if (serving.joinable()) serving.join();
    }
};

TEST_F(ShellE2E, AppWindowsSendOutsideAddressesToTheBrowserAndStayOnTheirPage) {
    RemoteServer remote;
    TestHome home("navigation");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    // An ASSERT inside a helper function leaves that helper and not the test. This wrapper stops
    // the test when the helper failed, instead of going on with a page that never loaded.
    ASSERT_NO_FATAL_FAILURE(load_bridge_page(session));
    // A variable on window is lost with any new load, even of the same address. Finding it again
    // at the end shows that the page was never replaced.
    session.eval("main", "window.marker = 'still here'; return null");
    // Reads the whole list anew on each call; the checks below rely on it growing by one address
    // at a time.
    auto links = [&] { return session.request({{"op", "opened_links"}})["ok"]; };

    // A page of ours sends the window away, and opens a second window.
    session.eval("main", "location.href = '" + remote.address + "'; return null");
    // Waiting for the first address before the next step fixes the order in which the two are
    // compared at the end.
    ASSERT_TRUE(session.wait_until([&] { return links().size() == 1; }));
    // A real click on a link that asks for a new window.
    session.eval("main",
                 "const a = document.createElement('a'); a.href = '" + remote.address +
                     "?second'; a.target = '_blank'; a.textContent = 'out';"
                     "Object.assign(a.style, {position: 'fixed', inset: '0', display: 'block'});"
                     "document.body.append(a); return null");
    auto frame = session.window("main").value();
    // The link covers the whole page, so the middle of the window is sure to hit it: a window at x
    // 100 with width 800 is clicked at 500. The press goes through the X server, so the page sees
    // a user's click and not one made by script.
    ASSERT_EQ(display_->run({"xdotool", "mousemove", std::to_string(frame["x"].get<int>() + frame["width"].get<int>() / 2),
                             std::to_string(frame["y"].get<int>() + frame["height"].get<int>() / 2), "click", "1"}),
              0);
    ASSERT_TRUE(session.wait_until([&] { return links().size() == 2; }));
    // Addresses that are neither ours nor for a browser go nowhere.
    session.eval("main", "location.href = 'file:///etc/passwd'; return null");
    // The address is one of ours, but it asks for a second window. Neither a new window nor an
    // opened link may come of it.
    session.eval("main", "window.open('kova://localhost/index.html'); return null");

    // Still exactly two addresses, in the order they were asked for: the file address and the
    // window.open call added nothing.
    EXPECT_EQ(links(), Json::array({remote.address, remote.address + "?second"}));
    EXPECT_EQ(session.window("main").value()["url"], "kova://localhost/index.html");
    EXPECT_EQ(session.eval("main", "return window.marker"), "still here");
    // The target _blank link and window.open both asked for a window, and main is still alone.
    EXPECT_EQ(session.windows().size(), 1u) << session.windows().dump();
    // The desktop flag is still in place, so the page goes on working as an application page after
    // the navigations it was denied.
    EXPECT_EQ(session.eval("main", "return window.__KOVA_DESKTOP__ === true"), true);
    session.screenshot("main", "navigation-main");
}

TEST_F(ShellE2E, ServicesAnswerEveryBadArgumentWithAnErrorAndTheProgramLives) {
    TestHome home("services");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    ASSERT_NO_FATAL_FAILURE(load_bridge_page(session));
    // Sends a body exactly as given, broken or not. The key is encoded because it holds ':' and
    // '|', and dump() turns each C++ string into a quoted JavaScript literal. The answer is
    // returned as text and not parsed, so a string answer keeps its own JSON quotes, as in
    // "\"Kova\"".
    auto raw_call = [&](const std::string& key, const std::string& body, const std::string& type = "application/json") {
        return session.eval("main", "const r = await fetch('ipc://localhost/' + encodeURIComponent(" + Json(key).dump() +
                                        "), {method: 'POST', headers: {'content-type': " + Json(type).dump() +
                                        "}, body: " + Json(body).dump() + "}); return [r.status, await r.text()]");
    };

    EXPECT_EQ(raw_call("plugin:window|monitor_from_point", R"({"x":"a"})"),
              Json::array({400, R"("invalid args `x` for command `monitor_from_point`: invalid type: string \"a\", expected f64")"}));
    EXPECT_EQ(raw_call("plugin:window|monitor_from_point", "null")[0], 400);
    // A bytes body has no named arguments, so the service must say that it expected a value for x
    // instead of reading the text "AAAA" as something else.
    EXPECT_EQ(raw_call("plugin:window|monitor_from_point", "AAAA", "application/octet-stream"),
              Json::array({400, R"("invalid args `x` for command `monitor_from_point`: command monitor_from_point expected a value for key x but the IPC call used a bytes payload")"}));
    // Both numbers are valid doubles but far beyond the range of int. The service has to answer
    // for a point that no monitor holds.
    EXPECT_EQ(raw_call("plugin:window|monitor_from_point", R"({"x":1e300,"y":-1e300})")[0], 200);

    // Every service with every kind of wrong body; the ones that act on the
    // window itself are left out.
    for (const auto& service : kova_desktop::shell::plugin_services()) {
        std::string key(service.key);
        if (key == "plugin:window|close" || key == "plugin:window|start_dragging" ||
            key == "plugin:window|internal_toggle_maximize")
            continue;
        // In turn: a wrong type for a number, no object at all, an array, a bare string, and an
        // object whose label, path and rid each have a type that does not fit. Every service gets
        // all five.
        for (const char* body : {R"({"x":"a"})", "null", "[1]", R"("a")", R"({"label":{},"path":[],"rid":-1})"}) {
            auto answer = raw_call(key, body);
            // If the program were gone there would be no array to look into, so the test stops
            // here and names the service and the body that did it.
            ASSERT_TRUE(answer.is_array()) << key << " " << body << ": " << answer.dump();
            // 200 is accepted because a service that takes no arguments has nothing to refuse in a
            // wrong body.
            EXPECT_TRUE(answer[0] == 200 || answer[0] == 400) << key << " " << body << ": " << answer.dump();
        }
    }
    // A plain call with a known answer after all the wrong ones shows that the program still works
    // and not merely that it still runs.
    EXPECT_EQ(raw_call("plugin:window|title", "{}"), Json::array({200, "\"Kova\""}));
    session.screenshot("main", "services-main");
}

// Every body form a page can hand to fetch reaches the bridge and gets an
// answer: read as bytes or text, or refused with a sentence. None of them
// ends the program.
TEST_F(ShellE2E, EveryBodyFormAPageSendsGetsAnAnswer) {
    TestHome home("body-forms");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    ASSERT_NO_FATAL_FAILURE(load_bridge_page(session));
    // Each pair holds a name for the messages and a JavaScript expression, which is pasted
    // unquoted into the fetch call. An expression that needs several statements, such as the form
    // data, is therefore wrapped in a function that is called on the spot.
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"text", "'{}'"},
        {"bytes", "new TextEncoder().encode('{}')"},
        {"array buffer", "new TextEncoder().encode('{}').buffer"},
        {"blob", "new Blob(['{}'])"},
        {"typed blob", "new Blob(['{}'], {type: 'application/json'})"},
        {"large blob", "new Blob([new Uint8Array(300000)])"},
        {"form data", "(() => { const f = new FormData(); f.append('a', 'b'); f.append('c', new Blob(['d'])); return f; })()"},
        {"search parameters", "new URLSearchParams('a=b')"},
        {"stream", "new Blob(['{}']).stream()"},
    };
    for (const auto& [name, body] : bodies) {
        // No content type is set, so the engine picks one to suit the body, for example multipart
        // for form data. The duplex option is something fetch demands for a stream body; the other
        // forms do not need it.
        auto answer = session.eval(
            "main", "try { const r = await fetch('ipc://localhost/utility_settings', {method: 'POST', body: " + body +
                        ", duplex: 'half'}); return [r.status, await r.text()]; } catch (e) { return ['failed', String(e)]; }");
        ASSERT_TRUE(answer.is_array()) << name << ": " << answer.dump();
        // The stream is the one form for which a rejected fetch is accepted. The same result for
        // any other name fails the expectation.
        if (answer[0] == "failed") {
            // The engine itself may refuse to send a form (a stream body);
            // then nothing reached the program.
            EXPECT_EQ(name, "stream") << answer.dump();
            continue;
        }
        EXPECT_TRUE(answer[0] == 200 || answer[0] == 400) << name << ": " << answer.dump();
        // A refusal has to carry its sentence, so an empty answer is wrong for either status.
        EXPECT_FALSE(answer[1].get<std::string>().empty()) << name;
    }
    // Senders inside our page that the page-side guard does not reach: a
    // Blob body from there is refused unread.
    const std::string send = "try { const r = await fetch('ipc://localhost/utility_settings', {method: 'POST', body: "
                             "new Blob(['{}'])}); return [r.status, await r.text()]; } catch (e) { return ['failed', String(e)]; }";
    // Each sender has a global object of its own, and so a fetch of its own that the page's script
    // has not touched. In the frames, contentWindow.eval runs the code against the frame's
    // globals. The worker is started from a Blob address and reports by message; its error handler
    // also resolves the promise, so a worker that cannot start gives 'failed' and does not hang
    // the script.
    const std::vector<std::pair<std::string, std::string>> senders = {
        {"blank frame",
         "const f = document.createElement('iframe'); document.body.append(f);"
         "return await f.contentWindow.eval(`(async () => { " + send + " })()`);"},
        {"srcdoc frame",
         "const f = document.createElement('iframe'); f.srcdoc = '<p>x</p>';"
         "await new Promise((done) => { f.onload = done; document.body.append(f); });"
         "return await f.contentWindow.eval(`(async () => { " + send + " })()`);"},
        {"worker",
         "const code = `onmessage = async () => postMessage(await (async () => { " + send + " })());`;"
         "const w = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));"
         "const answer = await new Promise((done) => { w.onmessage = (e) => done(e.data); w.onerror = (e) => "
         "done(['failed', String(e.message)]); w.postMessage(0); }); w.terminate(); return answer;"},
    };
    for (const auto& [name, script] : senders) {
        auto answer = session.eval("main", script);
        ASSERT_TRUE(answer.is_array()) << name << ": " << answer.dump();
        // A fetch the engine blocks never reached the program, so there is no sentence to compare.
        if (answer[0] == "failed") continue;
        // Unlike the page's own Blob bodies above, which may get 200, these must get exactly this
        // refusal.
        EXPECT_EQ(answer, Json::array({400, "\"Command utility_settings not allowed by ACL\""})) << name;
    }
    // A page that wraps what the guard might call sees no mark go by, and
    // its calls still get through.
    auto seen = session.eval("main", R"(
        const seen = [];
        const call = Function.prototype.call, set = Headers.prototype.set, header = XMLHttpRequest.prototype.setRequestHeader;
        Function.prototype.call = function (...a) { seen.push(...a.map(String)); return Reflect.apply(call, this, [...a]); };
        Headers.prototype.set = function (...a) { seen.push(...a.map(String)); return Reflect.apply(set, this, a); };
        XMLHttpRequest.prototype.setRequestHeader = function (...a) { seen.push(...a.map(String)); return Reflect.apply(header, this, a); };
        const [status] = await window.invokeRaw('utility_settings', {});
        const form = new FormData(); form.append('a', new Blob(['b']));
        await fetch('ipc://localhost/utility_settings', {method: 'POST', body: form});
        const x = new XMLHttpRequest(); x.open('POST', 'ipc://localhost/utility_settings');
        await new Promise((done) => { x.onloadend = done; x.send('{}'); });
        Function.prototype.call = call; Headers.prototype.set = set; XMLHttpRequest.prototype.setRequestHeader = header;
        return {status, marks: seen.filter((text) => /^[0-9a-f]{32}$/.test(text))};)");
    // The wrappers note every argument as text and pass the call on through Reflect.apply, so they
    // change nothing but what is seen. Three ways of sending are tried: JSON by fetch, a form by
    // fetch, and XMLHttpRequest. Any noted text of exactly 32 hexadecimal digits would be listed
    // in marks, which must stay empty while the first call still gets 200.
    EXPECT_EQ(seen, Json({{"status", 200}, {"marks", Json::array()}})) << seen.dump();
    // The program lives on and still answers a plain call.
    EXPECT_EQ(session.eval("main", "return (await window.invokeRaw('utility_settings', {}))[0]"), 200);
}

TEST_F(ShellE2E, PathImageResourceAppAndWebviewServicesAnswer) {
    TestHome home("service-answers");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    session.request({{"op", "load_html"}, {"window", "main"}, {"html", client_page()}, {"base", "kova://localhost/index.html"}});
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return typeof KovaDesktop") == "object"; }));
    // The arguments are dumped as JSON, which is valid JavaScript in this place. A refusal comes
    // back as {error: ...}, so the table below can hold answers and refusals side by side.
    auto call = [&](const std::string& key, const Json& args) {
        return session.eval("main", "try { return {ok: await KovaDesktop.invoke(" + Json(key).dump() + ", " + args.dump() +
                                        ")}; } catch (e) { return {error: e}; }");
    };
    auto ok = [](const Json& value) { return Json{{"ok", value}}; };
    // The text is copied into the Json value, so the table may pass a pointer into a temporary
    // string.
    auto error = [](const char* text) { return Json{{"error", text}}; };

    // Two pixels by one with four bytes each make the eight bytes given, all different, so that a
    // changed order would show when they are read back.
    auto rid = call("plugin:image|new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
    ASSERT_TRUE(rid.contains("ok")) << rid.dump();
    // The id is known only at run time. It goes into the table as a value, and also into the
    // sentence expected once the image has been closed.
    const auto id = rid["ok"];
    // The rows run from top to bottom and the order matters for the image: its size and bytes are
    // read, then the resource is closed, and the same size call must fail. Among the paths, ".."
    // removes the folder before it, so /data, users, .., a.png gives /data/a.png, and normalize
    // keeps the slash at the end. /dev/zero can be opened but never ends, so it has to be refused
    // as not being a file.
    struct Case {
        const char* key;
        Json args;
        Json answer;
    } cases[] = {
        {"plugin:path|join", {{"paths", {"/data", "users", "..", "a.png"}}}, ok("/data/a.png")},
        {"plugin:path|normalize", {{"path", "a//b/../c/"}}, ok("a/c/")},
        {"plugin:path|basename", {{"path", "/x/report.pdf"}, {"ext", ".pdf"}}, ok("report")},
        {"plugin:path|dirname", {{"path", "/"}}, error("path does not have a parent")},
        {"plugin:path|extname", {{"path", "/x/a.tar.gz"}}, ok("gz")},
        {"plugin:path|is_absolute", {{"path", "x"}}, ok(false)},
        {"plugin:path|resolve_directory", {{"directory", 14}, {"path", "notes"}},
         ok((home / "data" / "com.kova.native" / "notes").string())},
        {"plugin:path|resolve_directory", {{"directory", 22}}, ok((home / "runtime").string())},
        {"plugin:image|size", {{"rid", id}}, ok({{"width", 2}, {"height", 1}})},
        {"plugin:image|rgba", {{"rid", id}}, ok({1, 2, 3, 4, 5, 6, 7, 8})},
        {"plugin:image|from_path", {{"path", "/dev/zero"}}, error("The image path is not a file.")},
        {"plugin:resources|close", {{"rid", id}}, ok(nullptr)},
        {"plugin:image|size", {{"rid", id}}, error(("The resource " + id.dump() + " does not exist.").c_str())},
        {"plugin:app|version", Json::object(), ok(kova_desktop::build::kVersion)},
        {"plugin:app|shell_version", Json::object(), ok(kova_desktop::build::kVersion)},
        {"plugin:app|bundle_type", Json::object(), ok(nullptr)},
        {"plugin:app|identifier", Json::object(), ok("com.kova.native")},
        {"plugin:app|remove_listener", {{"event", "back-button"}, {"id", 1}}, ok(nullptr)},
        {"plugin:webview|internal_toggle_devtools", Json::object(), ok(nullptr)},
        {"plugin:webview|get_all_webviews", Json::object(), ok({{{"label", "main"}, {"windowLabel", "main"}}})},
    };
    // EXPECT lets the remaining rows run after a wrong answer, and the message names the service
    // and its arguments.
    for (const auto& c : cases) EXPECT_EQ(call(c.key, c.args), c.answer) << c.key << " " << c.args.dump();

    // An image from a PNG file, read back through its resource.
    auto png = session.eval("main",
                            "const c = new OffscreenCanvas(3, 2); const g = c.getContext('2d'); g.fillStyle = '#ff0000';"
                            "g.fillRect(0, 0, 3, 2); const b = await c.convertToBlob({type: 'image/png'});"
                            "return Array.from(new Uint8Array(await b.arrayBuffer()))");
    // The page draws the picture and encodes it with the engine's own PNG writer, so no image file
    // is needed. The bytes travel as an array of numbers, which JSON can carry.
    ASSERT_TRUE(png.is_array());
    auto decoded = call("plugin:image|from_bytes", {{"bytes", png}});
    ASSERT_TRUE(decoded.contains("ok")) << decoded.dump();
    // The size was not sent with the bytes, so 3 by 2 can come only from decoding the PNG.
    EXPECT_EQ(call("plugin:image|size", {{"rid", decoded["ok"]}}), ok({{"width", 3}, {"height", 2}}));
    auto listener = session.eval("main",
                                 "const c = new KovaDesktop.Channel(() => {});"
                                 "return await KovaDesktop.invoke('plugin:app|register_listener', {event: 'back-button', handler: c})");
    // The answer is a number standing for the listener. Removing a listener, as in the table
    // above, takes such an id.
    EXPECT_TRUE(listener.is_number_unsigned()) << listener.dump();
}

TEST_F(ShellE2E, PageMenusShowAsMenuBarPopUpAndTrayAndAnnounceTheirItems) {
    TestHome home("page-menus");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    session.request({{"op", "load_html"}, {"window", "main"}, {"html", client_page()}, {"base", "kova://localhost/index.html"}});
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return typeof KovaDesktop") == "object"; }));
    // The arguments are JavaScript source here and not Json, so a call can use expressions such as
    // Array(64).fill(200) and short object literals. Ids from earlier answers are put in as dumped
    // numbers.
    auto call = [&](const std::string& key, const std::string& args) {
        return session.eval("main", "try { return {ok: await KovaDesktop.invoke(" + Json(key).dump() + ", " + args +
                                        ")}; } catch (e) { return {error: e}; }");
    };

    // A menu with a submenu, made in one call with one channel for its items.
    auto made = session.eval("main", R"(
        window.chosen = [];
        const handler = new KovaDesktop.Channel((id) => chosen.push(id));
        return await KovaDesktop.invoke('plugin:menu|new', {kind: 'Menu', handler, options: {items: [
          {text: 'Tools', items: [
            {id: 'say-hi', text: 'Say hi', accelerator: 'CmdOrCtrl+Shift+H'},
            {item: 'Separator'},
            {id: 'dark', text: 'Dark', checked: false},
            {id: 'later', text: 'Later', enabled: false}]},
          {id: 'help', text: 'Help'}]}}))");
    // The answer is a pair whose first element is the resource id. A refused or failed call would
    // not have this form, and made[0] below relies on it.
    ASSERT_TRUE(made.is_array() && made.size() == 2) << made.dump();
    const std::string menu = made[0].dump();
    EXPECT_EQ(call("plugin:menu|set_as_window_menu", "{rid: " + menu + "}"), Json({{"ok", nullptr}}));

    // The driver reports the bar as data: one object per menu with its label and entries. The
    // checks therefore compare what the bar really holds with what the page asked for.
    auto bar = session.request({{"op", "page_menu_bar"}, {"window", "main"}})["ok"];
    ASSERT_EQ(bar.size(), 2u) << bar.dump();
    EXPECT_EQ(bar[0]["label"], "Tools");
    EXPECT_EQ(bar[1]["label"], "Help");
    auto tools = bar[0]["entries"];
    ASSERT_EQ(tools.size(), 4u) << tools.dump();
    EXPECT_EQ(tools[0]["label"], "Say hi");
    // A separator is reported as the plain string "-" and still takes a place in the list, so the
    // items after it are at 2 and 3.
    EXPECT_EQ(tools[1], "-");
    EXPECT_EQ(tools[2]["checked"], false);
    EXPECT_EQ(tools[3]["enabled"], false);

    // Choosing an item announces its id on the page's channel; a check item
    // also keeps its new mark.
    session.request({{"op", "page_menu_activate"}, {"window", "main"}, {"item", "say-hi"}});
    session.request({{"op", "page_menu_activate"}, {"window", "main"}, {"item", "dark"}});
    // The messages arrive some time after the requests have returned, so the order is compared
    // once both are there.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return chosen").size() == 2; }));
    EXPECT_EQ(session.eval("main", "return chosen"), Json::parse(R"(["say-hi", "dark"])"));

    // Items found through the menu change what the bar shows.
    auto submenu = call("plugin:menu|items", "{rid: " + menu + ", kind: 'Menu'}")["ok"][0];
    // Each item in the answer is a triple with the resource id first and the kind last. The later
    // calls pass both on, so the kind is checked before it is used.
    ASSERT_EQ(submenu[2], "Submenu") << submenu.dump();
    auto dark = call("plugin:menu|get", "{rid: " + submenu[0].dump() + ", kind: 'Submenu', id: 'dark'}")["ok"];
    ASSERT_EQ(dark[2], "Check") << dark.dump();
    // The item was made unchecked and has been chosen once, so its mark must now be set. The
    // resource and the bar show the same item.
    EXPECT_EQ(call("plugin:menu|is_checked", "{rid: " + dark[0].dump() + "}"), Json({{"ok", true}}));
    EXPECT_EQ(call("plugin:menu|set_text", "{rid: " + dark[0].dump() + ", kind: 'Check', text: 'Dark mode'}"),
              Json({{"ok", nullptr}}));
    EXPECT_EQ(call("plugin:menu|set_enabled", "{rid: " + submenu[0].dump() + ", kind: 'Submenu', enabled: true}"),
              Json({{"ok", nullptr}}));
    // A submenu may hold items and further submenus but not a whole menu. Here it would even be
    // its own parent menu, which would make a loop.
    EXPECT_EQ(call("plugin:menu|append", "{rid: " + submenu[0].dump() + ", kind: 'Submenu', items: [[" + menu + ", 'Menu']]}"),
              Json({{"error", "A menu cannot be an item of another menu."}}));
    // A plus sign with no key after it is not a complete combination. The refusal quotes the text
    // it was given.
    EXPECT_EQ(call("plugin:menu|set_accelerator", "{rid: " + dark[0].dump() + ", kind: 'Check', accelerator: 'Ctrl+'}"),
              Json({{"error", "\"Ctrl+\" is not a key combination."}}));
    // The bar is read again and not reused from above, because the earlier copy was taken before
    // the changes.
    tools = session.request({{"op", "page_menu_bar"}, {"window", "main"}})["ok"][0]["entries"];
    EXPECT_EQ(tools[2]["label"], "Dark mode");
    // Giving the item a new text must leave its mark as it was.
    EXPECT_EQ(tools[2]["checked"], true);

    // The same menu as a pop-up over the window.
    EXPECT_EQ(call("plugin:menu|popup", "{rid: " + submenu[0].dump() + ", kind: 'Submenu', at: {Logical: {x: 40, y: 30}}}"),
              Json({{"ok", nullptr}}));
    // The answer is an array only while a pop-up is showing, so this is the sign that it has
    // opened.
    ASSERT_TRUE(session.wait_until([&] { return session.request({{"op", "page_popup"}})["ok"].is_array(); }));
    EXPECT_EQ(session.request({{"op", "page_popup"}})["ok"][0]["label"], "Say hi");
    // The menu is known to be open, but its drawing may lag behind. The picture is taken of the
    // whole root window, since a pop-up is not part of the page that session.screenshot captures.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display_->run({"import", "-window", "root", (artifacts_dir() / "page-menu-popup.png").string()});
    // The pop-up is closed by request, so that it is out of the way for the tray part and the last
    // picture.
    session.request({{"op", "page_popup"}, {"close", true}});

    // A tray icon with a picture, a title and the same menu.
    auto picture = call("plugin:image|new", "{rgba: Array(4 * 4 * 4).fill(200), width: 4, height: 4}")["ok"];
    // The picture needs 4 x 4 pixels x 4 bytes, so 64 values. The icon is passed by its resource
    // id and the menu as a pair of id and kind, so the tray uses the menu that is already in the
    // window's bar.
    auto tray = call("plugin:tray|new", "{options: {id: 'kova-test', icon: " + picture.dump() + ", menu: [" + menu +
                                            ", 'Menu'], title: 'Tray title', tooltip: 'Tray tip'}}");
    ASSERT_TRUE(tray.contains("ok")) << tray.dump();
    // The answer holds the resource id first and then the tray's own id. Later calls use either of
    // the two.
    EXPECT_EQ(tray["ok"][1], "kova-test");
    auto trays = session.request({{"op", "page_trays"}})["ok"];
    ASSERT_EQ(trays.size(), 1u) << trays.dump();
    EXPECT_EQ(trays[0]["title"], "Tray title");
    EXPECT_EQ(trays[0]["tooltip"], "Tray tip");
    // The tray shows its picture from a file, so the path it reports has to exist on disk.
    EXPECT_TRUE(std::filesystem::exists(trays[0]["picture"].get<std::string>())) << trays[0].dump();
    EXPECT_EQ(trays[0]["entries"][1]["label"], "Help");
    session.request({{"op", "page_menu_activate"}, {"tray", "kova-test"}, {"item", "help"}});
    // Two ids were chosen before, so the third must come from the tray. It arrives on the same
    // channel because the menu, and with it the handler, is shared.
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return chosen").size() == 3; }));

    // A second icon with a taken id is refused, and the first one stays as it is.
    EXPECT_EQ(call("plugin:tray|new", "{options: {id: 'kova-test'}}"),
              Json({{"error", "A tray icon with the id \"kova-test\" exists already."}}));
    EXPECT_EQ(call("plugin:tray|set_temp_dir_path", "{rid: " + tray["ok"][0].dump() + ", path: 'relative/dir'}"),
              Json({{"error", "The folder for tray pictures must be an absolute path."}}));
    EXPECT_TRUE(call("plugin:tray|get_by_id", "{id: 'kova-test'}")["ok"].is_number());
    EXPECT_EQ(call("plugin:tray|remove_by_id", "{id: 'kova-test'}"), Json({{"ok", nullptr}}));
    // An unknown id is answered with null and is not an error. The call two lines up got a number
    // for the same id, so the removal made the difference.
    EXPECT_EQ(call("plugin:tray|get_by_id", "{id: 'kova-test'}"), Json({{"ok", nullptr}}));
    EXPECT_EQ(session.request({{"op", "page_trays"}})["ok"], Json::array());

    // The application's own bar comes back when the page's menu goes: the
    // default menu replaces it, and its predefined items are shown.
    auto standard = call("plugin:menu|create_default", "{}")["ok"];
    EXPECT_EQ(call("plugin:menu|set_as_app_menu", "{rid: " + standard[0].dump() + "}"), Json({{"ok", nullptr}}));
    bar = session.request({{"op", "page_menu_bar"}, {"window", "main"}})["ok"];
    // The page's menu had two entries in the bar, so five show that the whole bar was replaced and
    // not added to.
    ASSERT_EQ(bar.size(), 5u) << bar.dump();
    EXPECT_EQ(bar[1]["label"], "Edit");
    EXPECT_EQ(bar[1]["entries"][4]["label"], "Copy");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display_->run({"import", "-window", "root", (artifacts_dir() / "page-menu-default-bar.png").string()});
}

TEST_F(ShellE2E, SecondStartExitsAndBringsTheFirstWindowBack) {
    TestHome home("instance");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    session.request({{"op", "close"}, {"window", "main"}});
    // The window has to be hidden before the second launch, or finding it visible afterwards would
    // prove nothing.
    ASSERT_TRUE(session.wait_until([&] { return !visible(session, "main"); }));
    ASSERT_TRUE(session.window("main").has_value()) << "closing main only hides it";

    // The later launches get the session's environment, and with it the same home and display,
    // which is how they can find the running program. The driver variable is taken out, as the
    // driver belongs to the first program.
    auto env = session.env();
    env.erase("KOVA_TEST_DRIVER");
    Child second = spawn({KOVA_DESKTOP}, env, false);
    // Exit code 0 within the limit shows that the second program handed over and ended by itself
    // instead of opening a window of its own and staying.
    EXPECT_EQ(wait_exit(second.pid, 15s), 0);
    EXPECT_TRUE(session.wait_until([&] { return visible(session, "main"); }));
    session.screenshot("main", "second-start-main");

    // A mail link given to a later launch becomes a compose command, which
    // opens the workspace window; a web address is ignored.
    Child with_link = spawn({KOVA_DESKTOP, "https://example.com/", "mailto:someone@example.com"}, env, false);
    EXPECT_EQ(wait_exit(with_link.pid, 15s), 0);
    // The workspace window did not exist after wait_for_main, so its appearance is the work of
    // this launch.
    EXPECT_TRUE(session.wait_until([&] { return session.window("workspace").has_value(); }));
}

TEST_F(ShellE2E, CtrlWHidesTheMainWindowAndZoomStepsAreBounded) {
    TestHome home("keys");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    // xdotool sends its keys to the window that has the focus, so the test must not go on until
    // main has it.
    ASSERT_TRUE(session.wait_until([&] { return session.window("main").value()["focused"].get<bool>(); }));

    auto zoom = [&] { return session.window("main").value()["zoom"].get<double>(); };
    // From 1.0 in steps of 0.1, ten steps reach 2.0 and twelve would give 2.2. The last two have
    // to be held at the limit.
    for (int i = 0; i < 12; ++i) session.request({{"op", "menu"}, {"window", "main"}, {"item", "zoom_in"}});
    EXPECT_DOUBLE_EQ(zoom(), 2.0);
    session.request({{"op", "menu"}, {"window", "main"}, {"item", "zoom_reset"}});
    EXPECT_DOUBLE_EQ(zoom(), 1.0);
    session.request({{"op", "menu"}, {"window", "main"}, {"item", "zoom_out"}});
    // One step down from a reset gives 0.9, so the step has the same size in both directions.
    EXPECT_DOUBLE_EQ(zoom(), 0.9);
    session.request({{"op", "menu"}, {"window", "main"}, {"item", "zoom_reset"}});

    // A real key press: Ctrl+W is Close Window, which hides the main window.
    ASSERT_EQ(display_->run({"xdotool", "key", "--clearmodifiers", "ctrl+w"}), 0);
    EXPECT_TRUE(session.wait_until([&] { return !visible(session, "main"); }));
    // Closing hides the main window but does not destroy it, so it must still be listed although
    // it is no longer visible.
    EXPECT_TRUE(session.window("main").has_value());
}

TEST_F(ShellE2E, DevelopmentRunLoadsTheDevelopmentServerAndOnlyItsPagesReachTheBridge) {
    // Stands in for Vite's development server on the configured address.
    httplib::Server development;
    // Both servers serve the same page under the same path. They differ in the port alone, so the
    // port has to decide which one counts as the application's own.
    development.Get("/index.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kBridgePage, "text/html");
    });
    // The address is fixed, so another program may hold it. The skip comes before any thread is
    // started, so there is nothing to join on this way out.
    if (!development.bind_to_port("127.0.0.1", 1421)) GTEST_SKIP() << "127.0.0.1:1421 is in use on this machine";
    httplib::Server other;
    other.Get("/index.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kBridgePage, "text/html");
    });
    int other_port = other.bind_to_any_port("127.0.0.1");
    std::thread serving_development([&] { development.listen_after_bind(); });
    std::thread serving_other([&] { other.listen_after_bind(); });
    // Both servers are told to stop before either thread is joined. As the object is declared
    // before the session, it is destroyed after it, and the program never loses its page while
    // still running.
    struct StopServers {
        httplib::Server& a;
        httplib::Server& b;
        std::thread& ta;
        std::thread& tb;
        ~StopServers() {
            a.stop();
            b.stop();
            if (ta.joinable()) ta.join();
            if (tb.joinable()) tb.join();
        }
    } stop_servers{development, other, serving_development, serving_other};

    TestHome home("development");
    DesktopSession session(*display_, home, {{"KOVA_DEV_SERVER", "1"}});
    // wait_for_main cannot be used in this mode, because the page comes from the server and not
    // from the embedded files. The helper function is the sign that the server's page has loaded.
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && session.eval("main", "return typeof window.invokeRaw") == "function";
    }, 30s));
    EXPECT_EQ(session.window("main").value()["url"], "http://127.0.0.1:1421/index.html");
    // Under load a script may outlast the driver's limit; such a poll counts as "not yet".
    Json answer;
    // The last value is kept outside the wait, so that the comparison below sees the very answer
    // that ended it.
    ASSERT_TRUE(session.wait_until([&] {
        answer = session.eval("main", "return await window.invokeRaw('welcome_tour_step', {step: 1})");
        return answer.is_array();
    }, 30s));
    // Status 200 with the step sent back shows that the development page passes the origin check
    // that refuses other http pages.
    EXPECT_EQ(answer, Json::parse("[200, 1]"));

    // In this mode the embedded pages are not ours: a window never goes
    // there, and another web address goes to the browser instead.
    const std::string outside = "http://127.0.0.1:" + std::to_string(other_port) + "/index.html";
    // The embedded address is tried first and leaves no trace. Once the second address is among
    // the opened links, the first request has been dealt with too, and the list must hold the
    // outside address alone.
    session.request({{"op", "navigate"}, {"window", "main"}, {"url", "kova://localhost/index.html"}});
    session.request({{"op", "navigate"}, {"window", "main"}, {"url", outside}});
    ASSERT_TRUE(session.wait_until([&] { return !session.request({{"op", "opened_links"}})["ok"].empty(); }));
    EXPECT_EQ(session.request({{"op", "opened_links"}})["ok"], Json::array({outside}));
    // After both attempts the window is still on the page of the development server.
    EXPECT_EQ(session.window("main").value()["url"], "http://127.0.0.1:1421/index.html");
}

TEST_F(ShellE2E, ViewMenuShowsOneZoomInItemThatAnswersBothKeys) {
    TestHome home("menu");
    DesktopSession session(*display_, home);
    wait_for_main(session);
    ASSERT_TRUE(session.wait_until([&] { return session.window("main").value()["focused"].get<bool>(); }));

    // Entries that are not objects are separators and have no label, so they are left out of the
    // comparison.
    auto items = session.request({{"op", "menu_items"}, {"window", "main"}, {"menu", "View"}})["ok"];
    std::vector<std::string> labels;
    for (const auto& item : items)
        if (item.is_object()) labels.push_back(item["label"]);
    // The full list is compared in order, so a second Zoom In, added for the other key, would fail
    // here.
    EXPECT_EQ(labels, (std::vector<std::string>{"Open launcher", "Open workspace", "Back", "Forward", "Reload",
                                                "Downloads…", "Zoom In", "Zoom Out", "Actual Size", "Full Screen"}));

    // Ctrl+= and Ctrl+Shift+= (Ctrl++ on most layouts) both zoom in.
    auto zoom = [&] { return session.window("main").value()["zoom"].get<double>(); };
    ASSERT_EQ(display_->run({"xdotool", "key", "--clearmodifiers", "ctrl+equal"}), 0);
    // The limit lies halfway between two steps: above 1.05 means that one step from 1.0 has been
    // taken. The exact check that follows would also catch a key that counted twice, such as 1.2
    // in place of 1.1.
    EXPECT_TRUE(session.wait_until([&] { return zoom() > 1.05; }));
    EXPECT_DOUBLE_EQ(zoom(), 1.1);
    ASSERT_EQ(display_->run({"xdotool", "key", "--clearmodifiers", "ctrl+shift+equal"}), 0);
    // The second key starts from 1.1, so 1.15 is again halfway to the next step.
    EXPECT_TRUE(session.wait_until([&] { return zoom() > 1.15; }));
    EXPECT_DOUBLE_EQ(zoom(), 1.2);
}

TEST(ShellE2ESmallScreen, SavedPlacementIsFittedIntoASmallerScreen) {
    // The test brings its own display, since the one shared by the other tests is 1280 by 1024.
    // This is why it does not use their fixture.
    X11Display small(1024, 768);
    TestHome home("placement");
    // The placement is read at the start, so the file has to be complete before the session is
    // made. The temporary stream is closed at the end of its statement.
    std::filesystem::create_directories(home / "config" / "com.kova.native");
    std::ofstream(home / "config" / "com.kova.native" / ".window-state.json")
        << R"({"main": {"x": 300, "y": 200, "width": 1600, "height": 1200, "maximized": false}})";
    DesktopSession session(small, home);
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main"); }));
    Json main;
    ASSERT_TRUE(session.wait_until([&] {
        main = session.window("main").value();
        // The saved 1600 by 1200 does not fit, and the frame must shrink to 992 by 736, which is
        // 32 less than the screen each way. It is polled because the window may reach its size
        // some time after it is shown.
        return main["width"] == 992 && main["height"] == 736;
    })) << main.dump();
    EXPECT_GE(main["x"].get<int>(), 0);
    EXPECT_GE(main["y"].get<int>(), 0);
    // The saved x of 300 with the new width would end at 1292, so the window must also have been
    // moved left, to 32 at most.
    EXPECT_LE(main["x"].get<int>() + main["width"].get<int>(), 1024);
    session.screenshot("main", "placement-main");

    // Quitting keeps the fitted frame for the next start.
    session.request({{"op", "quit"}});
    // The file is read after the program has exited, so it can no longer be changed while the test
    // looks at it.
    ASSERT_EQ(session.wait_exit(30s), 0);
    std::ifstream saved(home / "config" / "com.kova.native" / ".window-state.json");
    // With exceptions turned off, a missing or broken file gives a value that is not an object,
    // and the next line reports it as a plain test failure.
    auto state = Json::parse(saved, nullptr, false);
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["main"]["width"], 992);
    EXPECT_EQ(state["main"]["height"], 736);
}

// A check item has a copy in every window's menu bar and in the status
// menu; one click on it runs its action once. With the login item
// impossible to write, one message says so per click.
TEST_F(ShellE2E, OneClickOnStartKovaAtLoginActsOnceWhateverTheCopies) {
    TestHome home("shell-start-at-login");
    // With a plain file at config/autostart, no folder can be made there and the login item cannot
    // be written. Each run of the action then ends in a visible message, which is something the
    // test can count.
    std::filesystem::create_directories(home / "config");
    std::ofstream(home / "config" / "autostart") << "a file where the folder belongs";
    DesktopSession session(*display_, home);
    ASSERT_TRUE(session.wait_until(
        [&] { return visible(session, "main") && own_page_loaded(session, "main"); }, 30s));
    // The launcher turned on gives the item a second window's copy.
    auto on = call_command(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})");
    ASSERT_EQ(on[0], 200) << on.dump();
    // The second copy of the item exists once the launcher window does. Clicking earlier would
    // test a single copy.
    ASSERT_TRUE(session.wait_until([&] { return session.window("launcher").has_value(); }, 20s));

    auto dialogs = [&] {
        const auto listed = home / "dialogs.txt";
        // Counts the visible windows with this title. xdotool prints one id per line, and the
        // output goes through a file in the test's home, which is then read back.
        display_->run({"sh", "-c", "xdotool search --onlyvisible --name 'Start Kova at Login' > '" + listed.string() + "'"});
        std::ifstream in(listed);
        int count = 0;
        // Only lines with text count, so no match, and thus an empty file, gives 0.
        for (std::string line; std::getline(in, line);) count += !line.empty();
        return count;
    };
    // Pairs a driver request with a name for the failure message, so both ways to the item share
    // the same checks.
    struct Click {
        const char* where;
        Json request;
    };
    const std::vector<Click> clicks = {
        {"the main window's menu", {{"op", "menu"}, {"window", "main"}, {"item", "start-at-login"}}},
        {"the status menu", {{"op", "status_activate"}, {"item", "start-at-login"}}},
    };
    int expected = 0;
    for (const auto& click : clicks) {
        // A request that worked answers with "ok" set to null. If "ok" is missing, the default of
        // true is used, which is not null, so an error fails here too.
        ASSERT_TRUE(session.request(click.request).value("ok", Json(true)).is_null()) << click.where;
        // The messages are left open, so the count adds up: one after the first click and two
        // after the second.
        ++expected;
        // The wait accepts more than expected, so that extra messages end it quickly and are
        // reported by the exact check below and not by a timeout.
        EXPECT_TRUE(session.wait_until([&] { return dialogs() >= expected; }, 10s)) << click.where;
        // Anything that would come from copies of the item has come by the
        // time the main loop answers a script.
        session.eval("main", "return 1");
        // A click that also ran through the copy in the launcher's menu would give 2 here in the
        // first round instead of 1.
        EXPECT_EQ(dialogs(), expected) << click.where;
    }
}

}  // namespace
}  // namespace kova_e2e
