// The workspace window against the fake workspace service, under Xvfb with
// openbox: what stays in the window and what goes to the opener, the sign-in
// fallback, downloads into the user's Downloads folder, a page that cannot
// load, the launch start-up, and that no workspace page reaches a command.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop_session.hpp"
#include "fakes/workspace_service/fake_workspace_service.hpp"
#include "support/program.hpp"
#include "x11_window.hpp"

namespace kova_e2e {
namespace {

using kova_desktop::testing::FakeReply;
using kova_desktop::testing::FakeWorkspaceService;

const char* kAppPage = R"(<!doctype html><html><head><title>workspace app</title><style>
body { margin: 0; background: #1b1820; color: #eee; font: 14px sans-serif; }
.topbar { display: flex; align-items: center; min-height: 42px; padding-inline-start: 16px; background: #241f2b; }
a { color: #9cf; margin: 0 8px; }
</style></head><body>
<div class="kova-shell"><div class="work-shell-head"><div class="topbar" data-theme="dark">
<a class="workspace-home" href="/app/next">Home</a><span class="open-work">Open work</span>
</div></div></div>
<h1>Workspace</h1>
<a id="out" href="https://example.com/outside">outside</a>
<a id="mail" href="mailto:someone@example.com">mail</a>
<a id="blank" href="/app/next" target="_blank">next</a>
<a id="file" href="/f/abc/download">file</a>
<a id="climb" href="/f/climb/download">climb</a>
<a id="expired" href="/app/expired">expired</a>
</body></html>)";

FakeReply redirect(const std::string& location) {
    return FakeReply::text(302, "", "text/html").header("Location", location);
}

FakeReply attachment(const std::string& name, const std::string& type = "application/pdf") {
    return FakeReply::text(200, "%PDF-1.4 test file\n", type)
        .header("Content-Disposition", "attachment; filename=\"" + name + "\"");
}

// The service with a signed-in session: the resume address leads to /app.
void script_signed_in(FakeWorkspaceService& service) {
    service.on("GET", "/api/auth/desktop/resume", redirect("/app"));
    service.on("GET", "/app", FakeReply::text(200, kAppPage, "text/html"));
    service.on("GET", "/app/next", FakeReply::text(200, "<!doctype html><title>next</title><p>next", "text/html"));
    service.on("GET", "/app/expired", redirect("/login"));
    service.on("GET", "/login", FakeReply::text(200, "<!doctype html><title>sign in</title>", "text/html"));
    service.on("GET", "/f/abc/download", attachment("report.pdf"));
    service.on("GET", "/f/climb/download", attachment("../../x", "application/octet-stream"));
}

std::map<std::string, std::string> service_env(const FakeWorkspaceService& service) {
    return {{"KOVA_TEST_SERVICE_ORIGIN", service.origin()}, {"KOVA_TEST_CA_FILE", service.ca_file().string()}};
}

std::string client_page() {
    std::ifstream in(KOVA_E2E_CLIENT);
    std::stringstream script;
    script << in.rdbuf();
    return "<!doctype html><html><body><script>" + script.str() + "</script></body></html>";
}

// The main window holds the real page-side client and records desktop-connect.
void load_client(DesktopSession& session) {
    session.request({{"op", "load_html"}, {"window", "main"}, {"html", client_page()}, {"base", "kova://localhost/index.html"}});
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return typeof KovaDesktop") == "object"; }));
    session.eval("main",
                 "window.connects = 0; await KovaDesktop.listen('desktop-connect', () => { window.connects += 1; });"
                 "return null");
}

Json invoke(DesktopSession& session, const std::string& command, const Json& args = Json::object()) {
    return session.eval("main", "try { return {ok: await KovaDesktop.invoke(" + Json(command).dump() + ", " + args.dump() +
                                    ")}; } catch (e) { return {error: e}; }");
}

std::string url_of(DesktopSession& session, const std::string& label) {
    auto w = session.window(label);
    return w ? (*w)["url"].get<std::string>() : "";
}

Json opener_records(DesktopSession& session) { return session.request({{"op", "opener"}})["ok"]; }

void click(DesktopSession& session, const std::string& id) {
    session.eval("workspace", "document.getElementById(" + Json(id).dump() + ").click(); return null");
}

// A loopback port that was free a moment ago and has no listener now.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class WorkspaceE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new X11Display(1600, 1200); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    static X11Display* display_;
};
X11Display* WorkspaceE2E::display_ = nullptr;

TEST_F(WorkspaceE2E, PagesLinksSignInFallbackDownloadsAndNoCommands) {
    FakeWorkspaceService service;
    script_signed_in(service);
    TestHome home("workspace");
    DesktopSession session(*display_, home, service_env(service));
    // No saved session: the launch ends on the main window.
    ASSERT_TRUE(session.wait_until(
        [&] { return visible(session, "main") && !session.window("workspace") && own_page_loaded(session, "main"); },
        30s));
    load_client(session);

    // A signed-in page stays in the window, which shows once it has loaded.
    EXPECT_EQ(invoke(session, "open_workspace"), Json({{"ok", nullptr}}));
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "workspace"); }, 20s));
    EXPECT_EQ(url_of(session, "workspace"), service.origin() + "/app");
    EXPECT_FALSE(visible(session, "main"));
    ASSERT_TRUE(session.wait_until([&] { return session.eval("workspace", "return document.title") == "workspace app"; }));
    // The title bar: the page's top bar makes room for the home control, and
    // the page's own scripts see nothing of the script world behind it.
    auto bar = [&] {
        return session.eval("workspace",
                            "const b = document.querySelector('.topbar'); return {on: b.hasAttribute('data-mac-titlebar'),"
                            " leading: b.style.getPropertyValue('--mac-title-leading'),"
                            " height: b.style.getPropertyValue('--mac-title-height'),"
                            " home: getComputedStyle(b.querySelector('.workspace-home')).display}");
    };
    ASSERT_TRUE(session.wait_until([&] { return bar()["on"] == true; })) << bar().dump();
    auto integrated = bar();
    EXPECT_EQ(integrated["height"], "42px");
    EXPECT_EQ(integrated["home"], "none");
    int leading = std::stoi(integrated["leading"].get<std::string>());
    EXPECT_GT(leading, 12 + 24 + 40) << "inset, button and label";
    EXPECT_EQ(session.eval("workspace", "return [typeof window.refreshWorkspaceChrome, typeof window.workspaceChromeInstalled]"),
              Json::array({"undefined", "undefined"}));
    {
        X11Connection x11(display_->name());
        auto client = x11.find_viewable_client("Kova Workspace");
        ASSERT_TRUE(client);
        std::this_thread::sleep_for(300ms);
        x11.capture(*client).write_png(artifacts_dir() / "workspace-window.png");
    }
    // Zoomed pages get the room in their own units.
    session.request({{"op", "menu"}, {"window", "workspace"}, {"item", "zoom_in"}});
    ASSERT_TRUE(session.wait_until([&] { return bar()["height"] == "39px"; })) << bar().dump();
    EXPECT_EQ(bar()["leading"], std::to_string(static_cast<int>(std::ceil(leading / 1.1))) + "px");
    session.request({{"op", "menu"}, {"window", "workspace"}, {"item", "zoom_reset"}});
    ASSERT_TRUE(session.wait_until([&] { return bar()["height"] == "42px"; })) << bar().dump();
    // A theme change is measured again; a page without a top bar gets none.
    session.eval("workspace", "document.querySelector('.topbar').dataset.theme = 'light'; return null");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(bar()["on"], true);
    session.eval("workspace", "document.querySelector('.topbar').dataset.theme = 'dark'; return null");

    // Outside links go to the opener and the page stays.
    session.eval("workspace", "window.marker = 'kept'; return null");
    click(session, "out");
    click(session, "mail");
    session.eval("workspace",
                 "const a = document.createElement('a'); a.href = 'https://example.com/popup'; a.target = '_blank';"
                 "document.body.append(a); a.click(); return null");
    ASSERT_TRUE(session.wait_until([&] { return opener_records(session)["opened"].size() == 3; }))
        << opener_records(session).dump() << " " << url_of(session, "workspace");
    EXPECT_EQ(opener_records(session)["opened"],
              Json::array({"https://example.com/outside", "mailto:someone@example.com", "https://example.com/popup"}));
    EXPECT_EQ(session.eval("workspace", "return window.marker"), "kept");
    EXPECT_EQ(url_of(session, "workspace"), service.origin() + "/app");
    EXPECT_EQ(session.windows().size(), 2u) << session.windows().dump();

    // Scripted new windows meet the same policy: web and mail addresses go
    // to the opener, also the service's own, and no window opens.
    EXPECT_EQ(session.eval("workspace",
                           "return [window.open('https://example.com/scripted'), window.open('/app/next'),"
                           " window.open('mailto:team@example.com'), window.open('file:///etc/passwd')]"
                           ".map((w) => w === null)"),
              Json::array({true, true, true, true}));
    ASSERT_TRUE(session.wait_until([&] { return opener_records(session)["opened"].size() == 6; }))
        << opener_records(session).dump();
    EXPECT_EQ(opener_records(session)["opened"],
              Json::array({"https://example.com/outside", "mailto:someone@example.com", "https://example.com/popup",
                           "https://example.com/scripted", service.origin() + "/app/next", "mailto:team@example.com"}));
    EXPECT_EQ(url_of(session, "workspace"), service.origin() + "/app");
    EXPECT_EQ(session.windows().size(), 2u) << session.windows().dump();

    // A page script of the workspace reaches no command and sees no bridge.
    auto probe = session.eval("workspace",
                              "let status; try { const r = await fetch('ipc://localhost/list_downloads', {method: 'POST',"
                              " headers: {'content-type': 'application/json'}, body: '{}'}); status = r.status; }"
                              " catch (e) { status = 'failed'; }"
                              "return {status, ipc: typeof window.__KOVA_IPC__, desktop: typeof window.__KOVA_DESKTOP__,"
                              " handlers: typeof window.webkit?.messageHandlers?.workspaceChrome}");
    EXPECT_NE(probe["status"], 200) << probe.dump();
    EXPECT_EQ(probe["ipc"], "undefined");
    EXPECT_EQ(probe["desktop"], "undefined");
    EXPECT_EQ(probe["handlers"], "undefined");

    // Downloads: the same file twice, then a name that tries to climb out.
    click(session, "file");
    ASSERT_TRUE(session.wait_until([&] { return std::filesystem::exists(home / "Downloads" / "report.pdf"); }, 20s));
    click(session, "file");
    ASSERT_TRUE(session.wait_until([&] { return std::filesystem::exists(home / "Downloads" / "report (1).pdf"); }, 20s));
    click(session, "climb");
    ASSERT_TRUE(session.wait_until([&] { return std::filesystem::exists(home / "Downloads" / "x"); }, 20s)) << [&] {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(home / "Downloads")) names += entry.path().filename().string() + "|";
        return names;
    }();
    EXPECT_FALSE(std::filesystem::exists(home / "x"));
    auto complete = [&] {
        auto list = invoke(session, "list_downloads");
        if (!list.contains("ok") || list["ok"].size() != 3) return false;
        for (const auto& item : list["ok"])
            if (item["status"] != "complete") return false;
        return true;
    };
    ASSERT_TRUE(session.wait_until(complete, 20s)) << invoke(session, "list_downloads").dump();
    auto list = invoke(session, "list_downloads")["ok"];
    EXPECT_EQ(list[0]["name"], "report.pdf");
    EXPECT_EQ(list[1]["name"], "report (1).pdf");
    EXPECT_EQ(list[2]["name"], "x");
    EXPECT_TRUE(session.window("downloads").has_value()) << "a download opens the downloads window";
    EXPECT_EQ(url_of(session, "workspace"), service.origin() + "/app") << "a download leaves the page";

    // Revealing: a file that is there goes to the opener; a deleted one is refused.
    EXPECT_EQ(invoke(session, "reveal_download", {{"id", list[1]["id"]}}), Json({{"ok", nullptr}}));
    EXPECT_EQ(opener_records(session)["revealed"], Json::array({(home / "Downloads" / "report (1).pdf").string()}));
    std::filesystem::remove(home / "Downloads" / "report.pdf");
    EXPECT_EQ(invoke(session, "reveal_download", {{"id", list[0]["id"]}}),
              Json({{"error", "The downloaded file has been moved or removed"}}));

    // A new-window link to the service stays in the window.
    click(session, "blank");
    ASSERT_TRUE(session.wait_until([&] { return url_of(session, "workspace") == service.origin() + "/app/next"; }));
    EXPECT_EQ(session.windows().size(), 3u) << session.windows().dump();
    EXPECT_EQ(opener_records(session)["opened"].size(), 6u);

    // The page loses its session: desktop-connect goes to main, which shows.
    session.eval("workspace", "location.href = '/app/expired'; return null");
    ASSERT_TRUE(session.wait_until([&] { return session.eval("main", "return window.connects") == 1; }, 20s))
        << session.eval("main", "return [window.connects ?? null, location.href]").dump() << " "
        << url_of(session, "workspace") << " " << session.windows().dump();
    EXPECT_TRUE(session.wait_until([&] { return visible(session, "main") && !visible(session, "workspace"); }));
}

// A sign-in that the service confirms opens the workspace window from the
// command's own thread; the window is made on the main thread and the
// program carries on.
TEST_F(WorkspaceE2E, AConfirmedSignInOpensTheWorkspaceWindowAndTheProgramLivesOn) {
    FakeWorkspaceService service;
    script_signed_in(service);
    service.on("POST", "/api/auth/desktop/start",
               FakeReply::json(200, Json{{"id", "f1"}, {"code", "123456"}, {"url", service.origin() + "/desktop-login"}}.dump()));
    service.on("POST", "/api/auth/desktop/poll",
               FakeReply::json(200, Json{{"url", service.origin() + "/api/auth/desktop/session?r=1"}}.dump()));
    service.on("GET", "/api/auth/desktop/session", redirect("/app"));
    TestHome home("sign-in");
    DesktopSession session(*display_, home, service_env(service));
    ASSERT_TRUE(session.wait_until(
        [&] { return visible(session, "main") && !session.window("workspace") && own_page_loaded(session, "main"); },
        30s));
    load_client(session);

    // Twice over, as a user who signs in again would.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(invoke(session, "begin_login")["ok"]["code"], "123456") << "round " << round;
        // The poll waits a while before it asks the service: longer than a
        // script may run, so its answer is collected later.
        session.eval("main", "window.polled = null; KovaDesktop.invoke('poll_login', {}).then("
                             "(v) => { window.polled = {ok: v}; }, (e) => { window.polled = {error: e}; }); return null");
        Json polled;
        ASSERT_TRUE(session.wait_until([&] { return !(polled = session.eval("main", "return window.polled")).is_null(); },
                                       40s))
            << "round " << round;
        ASSERT_EQ(polled, Json({{"ok", "connected"}})) << "round " << round;
        ASSERT_TRUE(session.wait_until([&] { return visible(session, "workspace"); }, 30s)) << "round " << round;
    }
    ASSERT_TRUE(session.wait_until([&] { return url_of(session, "workspace") == service.origin() + "/app"; }));
    ASSERT_TRUE(session.wait_until([&] { return session.eval("workspace", "return document.title") == "workspace app"; }));
    session.screenshot("workspace", "workspace-after-sign-in");
    // The program still answers after the window's first paint.
    EXPECT_TRUE(session.window("workspace").has_value());
}

TEST_F(WorkspaceE2E, APageThatCannotLoadShowsItsReasonAndLeavesTheMainWindow) {
    TestHome home("offline");
    // A port of this machine where nothing listens: the service cannot be reached.
    std::string origin = "https://127.0.0.1:" + std::to_string(closed_port());
    DesktopSession session(*display_, home, {{"KOVA_TEST_SERVICE_ORIGIN", origin}});
    ASSERT_TRUE(session.wait_until(
        [&] { return visible(session, "main") && !session.window("workspace") && own_page_loaded(session, "main"); },
        30s));
    load_client(session);
    EXPECT_EQ(invoke(session, "open_workspace"), Json({{"ok", nullptr}}));
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "workspace"); }, 20s));
    ASSERT_TRUE(session.wait_until([&] {
        return session.eval("workspace", "return document.querySelector('[role=alert]')?.textContent ?? ''") != "";
    }));
    EXPECT_EQ(session.eval("workspace", "return document.querySelector('[role=alert]').textContent"),
              "Kova could not reach the workspace service. Check your internet connection.");
    EXPECT_EQ(session.eval("workspace", "return getComputedStyle(document.body).backgroundColor"), "rgb(24, 21, 29)");
    EXPECT_EQ(session.eval("workspace", "return document.querySelector('a.retry').href"),
              origin + "/api/auth/desktop/resume");
    EXPECT_TRUE(visible(session, "main")) << "the main window stays as it is";
    session.screenshot("workspace", "workspace-offline");
}

// A mail page that tries to open PDFs in the viewer by itself: it wraps
// SubtleCrypto's sign, and whenever a script of its world signs something
// with a key, it signs three links of its own with that key and starts them.
const char* kForgingMailPage = R"(<!doctype html><html><head><title>mail</title><script>
window.signCalls = 0;
window.forged = 0;
const realSign = SubtleCrypto.prototype.sign;
const source = '/api/mail/messages/m1/conversation/attachments/a1';
const encode = (buffer) => btoa(String.fromCharCode(...new Uint8Array(buffer)))
  .replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
SubtleCrypto.prototype.sign = async function (algorithm, key, data) {
  window.signCalls += 1;
  const answer = await realSign.call(this, algorithm, key, data);
  for (let i = 0; i < 3; i += 1) {
    const nonce = crypto.randomUUID();
    const issued = Date.now();
    const proof = await realSign.call(this, algorithm, key, new TextEncoder().encode(nonce + '.' + issued + ':' + source));
    const link = document.createElement('a');
    link.href = source + '?kovaPdfPreview=' + nonce + '.' + issued + '.' + encode(proof);
    link.download = '';
    link.click();
    window.forged += 1;
  }
  return answer;
};
</script><style>a { position: fixed; inset: 0; display: block; background: #224; }</style></head>
<body><a id="pdf" data-kova-mail-pdf-preview href="/api/mail/messages/m1/conversation/attachments/a1" download="report.pdf">report.pdf</a>
</body></html>)";

// One page, one PDF.
const char* kSmallPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";

// A mail page whose attachment link fills the window, and which keeps the
// preview failures it hears of in `window.previewErrors`.
const char* kMailPage = R"(<!doctype html><html><head><title>mail</title><script>
window.previewErrors = [];
window.addEventListener('kova:mail-pdf-preview-error', (event) => window.previewErrors.push(event.detail.message));
</script><style>a { position: fixed; inset: 0; display: block; background: #224; }</style></head>
<body><a id="pdf" data-kova-mail-pdf-preview href="/api/mail/messages/m1/conversation/attachments/a1" download="report.pdf">report.pdf</a>
</body></html>)";

// Makes a shell script the desktop's PDF viewer for a program started on
// this home: it writes the file it was given as one line of `log`, then
// runs `then` (shell text that may use "$1").
void install_pdf_viewer(const std::filesystem::path& home, const std::filesystem::path& log,
                        const std::string& then = "") {
    auto applications = home / "data" / "applications";
    std::filesystem::create_directories(applications);
    auto program = home / "test-pdf-viewer";
    std::ofstream(program) << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n" << then;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(applications / "kova-test-pdf-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test PDF viewer\nNoDisplay=true\nExec=" << program.string()
        << " %f\nMimeType=application/pdf;\n";
    std::filesystem::create_directories(home / "config");
    std::ofstream(home / "config" / "mimeapps.list") << "[Default Applications]\napplication/pdf=kova-test-pdf-viewer.desktop\n";
}

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t lines_in(const std::filesystem::path& file) { return lines_of(file).size(); }

// A signed-in service whose workspace page is `page`, with one PDF
// attachment at the address the pages link to.
void serve_mail_page(FakeWorkspaceService& service, const char* page) {
    script_signed_in(service);
    service.on("GET", "/app", FakeReply::text(200, page, "text/html"));
    service.on("GET", "/api/mail/messages/m1/conversation/attachments/a1", FakeReply::text(200, kSmallPdf, "application/pdf")
                   .header("Content-Disposition", "attachment; filename=\"report.pdf\""));
}

// Opens the workspace window on the mail page from a launch without a session.
void open_mail_page(DesktopSession& session) {
    ASSERT_TRUE(session.wait_until(
        [&] { return visible(session, "main") && !session.window("workspace") && own_page_loaded(session, "main"); },
        30s));
    load_client(session);
    EXPECT_EQ(invoke(session, "open_workspace"), Json({{"ok", nullptr}}));
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "workspace"); }, 20s));
    ASSERT_TRUE(session.wait_until([&] { return session.eval("workspace", "return document.title") == "mail"; }));
}

// A real click of the pointer in the lower middle of the workspace window.
int click_workspace(X11Display& display, DesktopSession& session) {
    auto frame = session.window("workspace").value();
    return display.run({"xdotool", "mousemove", std::to_string(frame["x"].get<int>() + frame["width"].get<int>() / 2),
                        std::to_string(frame["y"].get<int>() + frame["height"].get<int>() * 2 / 3), "click", "1"});
}

TEST_F(WorkspaceE2E, APageThatWrapsSigningOpensTheViewerOncePerRealClick) {
    FakeWorkspaceService service;
    serve_mail_page(service, kForgingMailPage);
    TestHome home("pdf-preview");
    const auto viewed = home / "viewed.log";
    install_pdf_viewer(home, viewed);
    DesktopSession session(*display_, home, service_env(service));
    open_mail_page(session);
    if (HasFatalFailure()) return;
    // The page still learns that previews are available.
    EXPECT_EQ(session.eval("workspace", "return window.kovaMacMailPdfPreview"), true);

    auto real_click = [&] { return click_workspace(*display_, session); };
    ASSERT_EQ(real_click(), 0);
    ASSERT_TRUE(session.wait_until([&] { return lines_in(viewed) >= 1; }, 30s)) << "the real click opens the viewer";
    // A second real click is a second preview; nothing the page did in
    // between, or could do with what it saw, added one.
    ASSERT_EQ(real_click(), 0);
    ASSERT_TRUE(session.wait_until([&] { return lines_in(viewed) >= 2; }, 30s));
    EXPECT_EQ(lines_in(viewed), 2u);
    EXPECT_EQ(session.eval("workspace", "return [window.signCalls, window.forged]"), Json::array({0, 0}));
    EXPECT_EQ(url_of(session, "workspace"), service.origin() + "/app") << "a preview leaves the page";
}

// A viewer that passes the file on to a running instance (or a browser)
// and ends at once: what it passed the file to reads it ten seconds later,
// and finds it. The file goes when the program quits.
TEST_F(WorkspaceE2E, AViewerThatHandsThePdfOnAndEndsAtOnceLeavesItToBeReadLater) {
    FakeWorkspaceService service;
    serve_mail_page(service, kMailPage);
    TestHome home("pdf-hand-on");
    const auto viewed = home / "viewed.log";
    const auto read_later = home / "read-later.log";
    install_pdf_viewer(home, viewed,
                       "( sleep 10; if head -c 5 \"$1\" 2>/dev/null | grep -q '%PDF-'; then echo found; else echo missing;"
                       " fi >> '" + read_later.string() + "' ) </dev/null >/dev/null 2>&1 &\nexit 0\n");
    DesktopSession session(*display_, home, service_env(service));
    open_mail_page(session);
    if (HasFatalFailure()) return;

    ASSERT_EQ(click_workspace(*display_, session), 0);
    ASSERT_TRUE(session.wait_until([&] { return lines_in(viewed) >= 1; }, 30s)) << "the real click opens the viewer";
    ASSERT_TRUE(session.wait_until([&] { return lines_in(read_later) >= 1; }, 60s));
    EXPECT_EQ(lines_of(read_later), std::vector<std::string>{"found"});
    EXPECT_EQ(session.eval("workspace", "return window.previewErrors"), Json::array()) << "no failure was reported";

    const std::filesystem::path file = lines_of(viewed).at(0);
    EXPECT_TRUE(std::filesystem::exists(file));
    session.request({{"op", "quit"}});
    EXPECT_EQ(session.wait_exit(30s), 0);
    EXPECT_FALSE(std::filesystem::exists(file.parent_path().parent_path())) << "the run's folder goes at quit";
}

// Whether the sign-in listener at `port` is being served: a request that is
// not the callback is closed at once, unanswered, while a listener nobody
// waits on leaves it queued.
bool sign_in_served(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bool closed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = "GET / HTTP/1.1\r\n";
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        timeval limit{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char byte;
        closed = ::recv(fd, &byte, 1, 0) == 0;
    }
    ::close(fd);
    return closed;
}

TEST_F(WorkspaceE2E, QuittingWhileAnAppSignInWaitsEndsTheProgramAtOnce) {
    TestHome home("sign-in-quit");
    DesktopSession session(*display_, home);
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "main") && own_page_loaded(session, "main");
    }, 60s));
    ASSERT_EQ(call_command(session, "main", "utility_update_settings", R"({"input": {"launcherEnabled": true}})")[0], 200);
    ASSERT_EQ(call_command(session, "main", "utility_show_launcher")[0], 200);
    ASSERT_TRUE(session.wait_until([&] {
        return visible(session, "launcher") && own_page_loaded(session, "launcher");
    }, 30s));
    const Json listened = call_command(session, "launcher", "utility_mcp_auth_listen");
    ASSERT_EQ(listened[0], 200) << listened.dump();
    const std::string url = listened[1]["url"];
    const int port = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
    // The page waits for the browser, which never comes.
    session.eval("launcher", "window.signIn = fetch('ipc://localhost/utility_mcp_auth_finish', {method: 'POST',"
                             " headers: {'content-type': 'application/json'}, body: " +
                                 Json(Json{{"id", listened[1]["id"]}, {"expected", "xyz"}}.dump()).dump() +
                                 "}); return null");
    ASSERT_TRUE(session.wait_until([&] { return sign_in_served(port); }, 30s));

    session.request({{"op", "quit"}});
    // Without the quit reaching the sign-in, the program would wait out
    // its three minutes.
    EXPECT_EQ(session.wait_exit(30s), 0);
}

// The launch with a saved session in the test keyring and the tour finished.
class WorkspaceLaunch : public WorkspaceE2E {
protected:
    static void save_session() {
        std::string refused;
        ASSERT_TRUE(save_test_session("launch-test", refused)) << refused;
    }
    static std::map<std::string, std::string> keyring_env(std::map<std::string, std::string> env) {
        add_test_keyring(env);
        return env;
    }
};

TEST_F(WorkspaceLaunch, ASignedInLaunchShowsTheWorkspaceSoonAndNeverTheMainWindow) {
    if (!under_test_keyring()) GTEST_SKIP() << "runs under with-unlocked-keyring (workspace_launch_e2e_tests)";
    save_session();
    FakeWorkspaceService service;
    script_signed_in(service);
    TestHome home("launch");
    DesktopSession session(*display_, home, keyring_env(service_env(service)));
    // Counted from the moment the program answers, so that a slow machine's
    // process start is not counted against the start-up.
    session.windows();
    auto started = std::chrono::steady_clock::now();
    bool main_seen = false;
    ASSERT_TRUE(session.wait_until(
        [&] {
            main_seen = main_seen || visible(session, "main");
            return visible(session, "workspace");
        },
        25s));
    auto took = std::chrono::steady_clock::now() - started;
    RecordProperty("workspace_shown_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // The page's answer, not the 20-second fallback, showed it. How soon is
    // the recorded property's to tell: on a quiet machine well under 3 s,
    // while parallel tests can stretch it severalfold.
    EXPECT_LT(took, 15s) << "from the program's first answer; the fallback would take 20 s";
    EXPECT_EQ(url_of(session, "workspace"), service.origin() + "/app");
    EXPECT_FALSE(main_seen);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(visible(session, "main"));
}

TEST_F(WorkspaceLaunch, ALaunchThatLandsOnTheSignInPageOpensTheMainWindow) {
    if (!under_test_keyring()) GTEST_SKIP() << "runs under with-unlocked-keyring (workspace_launch_e2e_tests)";
    save_session();
    FakeWorkspaceService service;
    service.on("GET", "/api/auth/desktop/resume", redirect("/login"));
    service.on("GET", "/login", FakeReply::text(200, "<!doctype html><title>sign in</title>", "text/html"));
    TestHome home("launch-sign-in");
    DesktopSession session(*display_, home, keyring_env(service_env(service)));
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main") && !session.window("workspace"); }, 25s));
    EXPECT_FALSE(service.requests_to("/api/auth/desktop/resume").empty());
}

// A saved session and a service that takes the resume request but never
// answers it: after the start-up's own waits (the quiet restore, then 20
// seconds for the page's first answer) the workspace window goes and the
// main window is on screen, drawn, and the program answers.
TEST_F(WorkspaceLaunch, ALaunchWhoseWorkspacePageNeverAnswersShowsTheMainWindowAfterTheWait) {
    if (!under_test_keyring()) GTEST_SKIP() << "runs under with-unlocked-keyring (workspace_launch_e2e_tests)";
    save_session();
    FakeWorkspaceService service;
    FakeReply silent = FakeReply::text(200, "<!doctype html><title>late</title>", "text/html");
    silent.head_delay = 120s;
    service.on("GET", "/api/auth/desktop/resume", silent);
    TestHome home("launch-silent");
    DesktopSession session(*display_, home, keyring_env(service_env(service)));
    session.windows();
    auto started = std::chrono::steady_clock::now();
    // On two loaded cores the start-up can take a while to get this far; the
    // limits only bound a failure.
    ASSERT_TRUE(session.wait_until([&] { return !service.requests_to("/api/auth/desktop/resume").empty(); }, 60s));
    // The restore's 5 seconds and the page's 20, with room for a loaded machine.
    ASSERT_TRUE(session.wait_until([&] { return visible(session, "main") && !session.window("workspace"); }, 60s));
    auto took = std::chrono::steady_clock::now() - started;
    RecordProperty("main_shown_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    ASSERT_TRUE(session.wait_until([&] { return own_page_loaded(session, "main"); }));
    session.screenshot("main", "launch-silent-service-main");
    EXPECT_EQ(session.eval("main", "return document.body.children.length > 0"), true);
}

// A quit while the launch still waits for the workspace page: the waiting
// job gives up, its late work is dropped, and the program ends cleanly.
TEST_F(WorkspaceLaunch, AQuitSoonAfterALaunchEndsCleanly) {
    if (!under_test_keyring()) GTEST_SKIP() << "runs under with-unlocked-keyring (workspace_launch_e2e_tests)";
    save_session();
    FakeWorkspaceService service;
    FakeReply late = FakeReply::text(200, "<!doctype html><title>late</title>", "text/html");
    late.head_delay = 60s;
    service.on("GET", "/api/auth/desktop/resume", late);
    TestHome home("launch-quit");
    DesktopSession session(*display_, home, keyring_env(service_env(service)));
    session.windows();
    ASSERT_TRUE(session.wait_until([&] { return !service.requests_to("/api/auth/desktop/resume").empty(); }, 30s));
    std::this_thread::sleep_for(1s);
    session.request({{"op", "quit"}});
    EXPECT_EQ(session.wait_exit(10s), 0);
}

}  // namespace
}  // namespace kova_e2e
