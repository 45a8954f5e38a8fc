/*
 * Builds the workspace window and answers what the web view asks about it: which navigations stay,
 * where outside links go, where downloads land, and what a finished or failed load does.
 * build_workspace_window binds these answers as callbacks in one policy object, so they run later,
 * on the App they captured by reference. The navigation, load and failure handlers share the
 * WorkspaceStartup state and consult it before they touch any window; once it claims the outcome,
 * the ordinary showing, hiding and sign-in steps are skipped. is_app_page, the link script and the
 * failure page depend only on their arguments.
 */
#include "view/workspace_window.hpp"

#include <cctype>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/build_settings.hpp"
#include "downloads/downloads.hpp"
#include "main/app.hpp"
#include "mail_host/mail_host.hpp"
#include "mail_pdf_preview/preview_downloads.hpp"
#include "login/saved_session.hpp"
#include "utility/capture/editor_windows.hpp"
#include "main/presentation.hpp"
#include "main/workspace_startup.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "view/title_bar_script.hpp"

namespace kova_desktop::view {
namespace {

// The cast matters: std::tolower is undefined for the negative values that bytes above 0x7F have
// where char is signed.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns "" when there is no scheme. "MAILTO:a@b" gives "mailto", while "/a:b" gives "" because
// the slash before the colon cannot be part of a scheme.
std::string scheme_of(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (char c : url.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    return lower(url.substr(0, colon));
}

// The host of an absolute address, lower-cased ("" without one).
std::string host_of(std::string_view url) {
    auto origin = address_parts(url).origin;
    auto start = origin.find("://");
    if (start == std::string::npos) return {};
    std::string host = origin.substr(start + 3);
    // A bracketed IPv6 host has colons of its own, so it is returned whole; cutting at the first
    // colon would leave only its beginning. Other hosts lose their port below.
    if (host.empty() || host.front() == '[') return host;
    return host.substr(0, host.find(':'));
}

// On the service only the exact path "/login" counts; on Google's sign-in host every path does.
bool is_sign_in_page(std::string_view url) {
    return (is_workspace_origin(url) && address_parts(url).path == "/login") || host_of(url) == kGoogleSignInHost;
}

// A short list of permitted schemes: anything else, including an address without a scheme, never
// reaches the system's opener.
bool opens_outside(std::string_view url) {
    auto scheme = scheme_of(url);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

void hand_to_opener(App& app, const std::string& url) {
    // A failure to open changes nothing: the navigation is refused all the same.
    if (auto& opener = app.platform().opener) (void)opener->open(url);
}

// The page has lost its session.
void sign_in_fallback(App& app) {
    // May be null, hence the test before use. take(true) reports a lost session here;
    // on_workspace_page_load reports a signed-in page with take(false).
    auto* startup = app.state<WorkspaceStartup>();
    // An unsettled launch start-up decides what the user sees.
    if (startup && startup->take(true)) return;
    if (app.windows().exists("workspace")) (void)app.windows().hide("workspace");
    mail_host::mail_host_clear(app);
    // Runs on the blocking pool so the navigation callback does not wait for it. The connect
    // window may therefore open before the saved session is gone, and the App must outlive the
    // task.
    app.runtime().blocking().spawn([&app] { (void)login::forget_saved_session(app); });
    (void)open_connect_window(app);
}

// One pass over the input, so the ampersands it writes are not escaped again: a&"b becomes
// a&amp;&quot;b. Both quote characters are covered, which lets the result stand inside an
// attribute value.
std::string html_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// The order is fixed: the title bar and the mail host need the window that create makes. The label
// "workspace" is the key by which the other functions here hide, show and focus it.
Status build_workspace_window(App& app, const std::string& address) {
    auto policy = std::make_shared<OutsidePagePolicy>();
    policy->navigation = [&app](const std::string& url) { return on_workspace_navigation(app, url); };
    policy->new_window = [&app](const std::string& url) { open_external_link(app, url); };
    policy->page_load = [&app](const std::string& url, PageLoad event) { on_workspace_page_load(app, url, event); };
    policy->failed_page = [&app](const std::string& url, PageFailure why) {
        return on_workspace_page_failed(app, url, why);
    };
    // The PDF preview is asked first. When it claims the download, its destination is the final
    // answer and the general download handling never hears of it.
    policy->download_requested = [&app](const DownloadStart& start) -> std::optional<std::string> {
        auto preview = mail_pdf_preview::preview_download_requested(app, start);
        if (preview.preview) return preview.destination;
        auto destination = downloads::on_download_requested(app, "workspace", start);
        if (!destination) return std::nullopt;
        return destination->string();
    };
    // Mirrors the start: an end that the preview does not recognise as its own goes to the general
    // handling, so one end is not counted by both.
    policy->download_finished = [&app](const DownloadEnd& end) {
        if (!mail_pdf_preview::preview_download_finished(app, end)) downloads::on_download_finished(app, end);
    };
    policy->init_scripts.push_back(workspace_link_script(workspace_service_origin()));
    if (auto preview = mail_pdf_preview::preview_scripts(app)) {
        policy->init_scripts.push_back(preview->page_flag);
        // The signing script is registered with a script world of its own, while the page flag
        // above joins the page's ordinary start scripts.
        policy->world_scripts.push_back({preview->signing, preview->signing_world});
    }

    WindowSpec spec;
    spec.label = "workspace";
    spec.url = address;
    spec.title = "Kova Workspace";
    spec.width = 1280;
    spec.height = 800;
    spec.min_width = 800;
    spec.min_height = 600;
    spec.workspace = true;
    spec.background = kPageBackground;
    // The policy must be complete by now; after the move the local pointer is null.
    spec.policy = std::move(policy);
    KOVA_TRY(app.windows().create(spec));
    KOVA_TRY(app.windows().install_title_bar("workspace", TitleBarSpec{title_bar_script(), title_bar_world(build::kIdentifier)}));
    return mail_host::install_mail_host(app);
}

namespace {

// The service's sign-in page or its start page: the mail page is gone.
bool leaves_mail(const std::string& url) {
    // Google's sign-in page gives false here, since it is not on the workspace origin.
    if (!is_workspace_origin(url)) return false;
    const std::string path = address_parts(url).path;
    return path.empty() || path == "/" || path == "/login";
}

}  // namespace

bool on_workspace_navigation(App& app, const std::string& url) {
    if (is_workspace_origin(url) && address_parts(url).path != "/login") return true;
    if (is_sign_in_page(url)) {
        sign_in_fallback(app);
        return false;
    }
    if (opens_outside(url)) hand_to_opener(app, url);
    return false;
}

// No test for the workspace origin: an https page of the service asked for in a new window also
// goes to the opener.
void open_external_link(App& app, const std::string& url) {
    if (opens_outside(url)) hand_to_opener(app, url);
}

void on_workspace_page_load(App& app, const std::string& url, PageLoad event) {
    // Stands before the event test, so the mail host is cleared on events other than finished as
    // well.
    if (leaves_mail(url)) mail_host::mail_host_clear(app);
    if (event != PageLoad::finished) return;
    // Without this a finished sign-in page would be reported to the start-up as a signed-in one.
    if (!is_workspace_origin(url) || is_sign_in_path(address_parts(url).path)) return;
    // A signed-in page has loaded.
    auto* startup = app.state<WorkspaceStartup>();
    if (startup && startup->take(false)) return;
    // Focusing the workspace now would take the foreground from the launcher or a running capture.
    if (utility::launcher_visible(app) || utility::capture::capture_in_foreground(app)) return;
    (void)focus_workspace_window(app);
}

std::string on_workspace_page_failed(App& app, const std::string& url, PageFailure why) {
    auto* startup = app.state<WorkspaceStartup>();
    // At launch the start-up learns at once that no page will answer.
    bool pending = startup && startup->give_up();
    // While the launch was still pending, showing the window is left to the start-up. The page is
    // returned in either case.
    if (!pending && !utility::launcher_visible(app) && !utility::capture::capture_in_foreground(app)) {
        // Shown and focused, but the main window stays as it is until a
        // workspace page has loaded.
        (void)show_window(app, "workspace");
        (void)utility::focus_webview(app, "workspace");
    }
    return failed_page_html(why, url);
}

bool is_app_page(std::string_view url, std::string_view page_scheme) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return false;
    std::string scheme = lower(url.substr(0, scheme_end));
    std::string_view rest = url.substr(scheme_end + 3);
    auto authority_end = rest.find_first_of("/?#");
    std::string host = lower(rest.substr(0, authority_end));
    // substr throws when it starts at npos, so an address that ends with its host needs the empty
    // view.
    std::string_view after = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    std::string path(after.substr(0, after.find_first_of("?#")));
    if (path.empty()) path = "/";
    const std::string own = lower(page_scheme);
    bool own_origin = (scheme == own && host == "localhost") ||
                      ((scheme == "http" || scheme == "https") && host == own + ".localhost");
    return own_origin && (path == "/" || path == "/index.html");
}

// The listener runs in the capture phase, ahead of handlers on the link itself, so the target is
// changed before the browser follows it. The path patterns are anchored at both ends:
// "/f/x/download" becomes a download, "/f/x/download/more" does not.
std::string workspace_link_script(std::string_view service_origin) {
    // dump() writes a quoted and escaped literal, so a quote in the origin cannot end the script's
    // string. It throws on text that is not UTF-8.
    std::string origin = nlohmann::json(std::string(service_origin)).dump();
    return "(() => {\n"
           "  const serviceOrigin = " + origin + ";\n"
           "  const downloadPaths = [\n"
           "    /^\\/api\\/organizations\\/[^/]+\\/files\\/[^/]+\\/content$/,\n"
           "    /^\\/api\\/organizations\\/[^/]+\\/documents\\/[^/]+(?:\\/versions\\/[^/]+)?\\/download$/,\n"
           "    /^\\/f\\/[^/]+\\/download$/,\n"
           "  ];\n"
           "  document.addEventListener('click', (event) => {\n"
           "    const target = event.target;\n"
           "    if (!(target instanceof Element)) return;\n"
           "    const anchor = target.closest('a[href]');\n"
           "    if (!anchor) return;\n"
           "    let url;\n"
           "    try { url = new URL(anchor.getAttribute('href'), location.href); } catch { return; }\n"
           "    if (anchor.target === '_blank') anchor.target = '_self';\n"
           "    if (url.origin === serviceOrigin && downloadPaths.some((pattern) => pattern.test(url.pathname))) {\n"
           "      anchor.target = '_self';\n"
           "      anchor.setAttribute('download', '');\n"
           "    }\n"
           "  }, true);\n"
           "})();\n";
}

std::string failure_sentence(PageFailure why) {
    switch (why) {
        case PageFailure::not_found:
            return "Kova could not find the workspace service. Check your internet connection.";
        case PageFailure::unreachable:
            return "Kova could not reach the workspace service. Check your internet connection.";
        case PageFailure::timed_out:
            return "The workspace service took too long to answer.";
        case PageFailure::insecure:
            return "The connection to the workspace service is not secure, so Kova stopped it.";
        // Leaves the switch for the general sentence below, which also serves a value outside the
        // listed ones.
        case PageFailure::other:
            break;
    }
    return "The workspace could not be loaded.";
}

// Both inserted texts are escaped, one for element text and one for the quoted href. An address
// with "?a=1&b=2" is written with "&amp;" and the browser reads it back unchanged.
std::string failed_page_html(PageFailure why, std::string_view retry_address) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Kova Workspace</title><style>"
           "html,body{margin:0;height:100%;background:#18151d;color:#ece8f1;"
           "font:15px/1.5 system-ui,-apple-system,'Segoe UI',sans-serif}"
           "main{display:flex;flex-direction:column;align-items:center;justify-content:center;height:100%;"
           "gap:12px;padding:0 32px;text-align:center}"
           "h1{font-size:20px;font-weight:600;margin:0}p{margin:0;color:#b9b2c4;max-width:420px}"
           "a.retry{margin-top:8px;padding:8px 18px;border-radius:8px;background:#2c2634;color:#ece8f1;"
           "text-decoration:none;border:1px solid #433a4e}a.retry:hover{background:#382f42}"
           "</style></head><body><main><h1>The workspace is not available</h1>"
           "<p role=\"alert\">" + html_escape(failure_sentence(why)) + "</p>"
           "<a class=\"retry\" href=\"" + html_escape(retry_address) + "\">Try again</a>"
           "</main></body></html>";
}

}  // namespace kova_desktop::view
