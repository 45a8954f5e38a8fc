#include "shell/bridge.hpp"

#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/strict_json.hpp"
#include "main/command_gate.hpp"
#include "native/linux/glib_ptr.hpp"
#include "shell/bridge_body_forms.hpp"
#include "shell/desktop_shell.hpp"
#include "native/browser_opener.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/outside_page.hpp"
#include "shell/plugin_services.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {

using glib::GCharPtr;
using glib::GObjectPtr;

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
constexpr gsize kMaxBody = 256 * 1024 * 1024;

// Marks the application's own pages as running inside the desktop shell,
// and tells them the user's home folder (path fields show it in their
// example); a page of any other origin never sees either.
std::string desktop_flag_script() {
    const char* home = g_get_home_dir();
    return "window.__KOVA_DESKTOP__ = true; window.__KOVA_HOME__ = " +
           nlohmann::json(home ? home : "").dump(-1, ' ', true) + ";";
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(g_ascii_tolower(c));
    return text;
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& mime, const std::string& body,
            const std::vector<std::pair<std::string, std::string>>& headers) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    // The content type belongs in the headers too, or a page cannot read it.
    if (!soup_message_headers_get_one(soup_headers, "Content-Type"))
        soup_message_headers_append(soup_headers, "Content-Type", mime.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers) return {};
    const char* value = soup_message_headers_get_one(headers, name);
    return value ? value : "";
}

std::map<std::string, std::string> all_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> out;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers) return out;
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            (*static_cast<std::map<std::string, std::string>*>(data))[lower(name)] = value;
        },
        &out);
    return out;
}

// The request body; false when it is larger than we accept.
bool read_body(WebKitURISchemeRequest* request, std::string& out) {
    GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return true;
    char buffer[65536];
    while (true) {
        gsize read = 0;
        if (!g_input_stream_read_all(stream.get(), buffer, sizeof buffer, &read, nullptr, nullptr)) return false;
        out.append(buffer, read);
        if (out.size() > kMaxBody) return false;
        if (read < sizeof buffer) return true;
    }
}

std::string decoded_path(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    GCharPtr decoded(g_uri_unescape_string(path ? path : "", nullptr));
    return decoded ? decoded.get() : "";
}

// Whether the page at the top of the request's web view is one of ours: a
// page of another origin that got into a window (or frames one of ours)
// reaches none of the application's schemes. Requests without a web view
// (a worker of our page) count as ours only where `without_view` says so.
bool top_page_is_ours(DesktopShell& shell, WebKitURISchemeRequest* request, bool without_view) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (!view) return without_view;
    const char* top = webkit_web_view_get_uri(view);
    return top && is_own_page(top, shell.page_origin());
}

void refuse_scheme_request(WebKitURISchemeRequest* request) {
    finish(request, 403, "text/plain", "Forbidden", {{"Cache-Control", "no-store"}});
}

// CORS answers: the bridge is reached cross-origin from the page scheme.
std::vector<std::pair<std::string, std::string>> cors_headers(const std::string& origin) {
    return {{"Access-Control-Allow-Origin", origin.empty() ? "null" : origin},
            {"Access-Control-Allow-Methods", "POST, OPTIONS"},
            {"Access-Control-Allow-Headers", "*"},
            {"Access-Control-Max-Age", "600"},
            {"Cache-Control", "no-store"}};
}

void answer(WebKitURISchemeRequest* request, const std::string& origin, const CommandOutcome& outcome) {
    auto headers = cors_headers(origin);
    auto dump = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
    if (!outcome.ok()) {
        finish(request, 400, "application/json", dump(outcome.error().value), headers);
    } else if (outcome.is_bytes()) {
        const auto& bytes = outcome.bytes();
        finish(request, 200, "application/octet-stream", std::string(bytes.begin(), bytes.end()), headers);
    } else {
        // The answer keeps the key order of records whose order is part of the contract.
        finish(request, 200, "application/json", outcome.json_text(), headers);
    }
}

std::vector<std::uint64_t> referenced_channels(const json::Payload& payload) {
    std::vector<std::uint64_t> ids;
    if (!payload.value.is_object()) return ids;
    for (const auto& [key, value] : payload.value.items()) {
        if (!value.is_string()) continue;
        const auto& text = value.get_ref<const std::string&>();
        if (text.compare(0, kChannelPrefix.size(), kChannelPrefix) != 0) continue;
        std::uint64_t id = 0;
        const char* first = text.data() + kChannelPrefix.size();
        auto [end, ec] = std::from_chars(first, text.data() + text.size(), id);
        if (ec == std::errc() && end == text.data() + text.size()) ids.push_back(id);
    }
    return ids;
}

// What every bridge request starts with: its origin, its method and the
// command named by its path. A CORS preflight is answered here (nullopt).
struct BridgeRequest {
    std::string origin;
    std::string method;
    std::string name;
};

std::optional<BridgeRequest> read_bridge_request(WebKitURISchemeRequest* request) {
    BridgeRequest read;
    read.origin = header(request, "Origin");
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    read.method = method ? method : "GET";
    if (read.method == "OPTIONS") {
        finish(request, 204, "text/plain", "", cors_headers(read.origin));
        return std::nullopt;
    }
    read.name = decoded_path(request);
    if (!read.name.empty() && read.name.front() == '/') read.name.erase(0, 1);
    return read;
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<DesktopShell*>(data);
    auto read = read_bridge_request(request);
    if (!read) return;
    const std::string& origin = read->origin;
    const std::string& method = read->method;
    const std::string& name = read->name;

    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    ShellWindow* window = shell.find_by_view(view);
    // Only the application's own pages in its own windows reach the gate: a
    // page of any other origin, a sandboxed frame (origin "null") and every
    // page of the workspace window are refused before anything runs.
    bool local = window && !window->spec.workspace && origin == shell.page_origin() && method == "POST" &&
                 top_page_is_ours(shell, request, false);
    bool is_plugin = name.compare(0, kPluginPrefix.size(), kPluginPrefix) == 0;
    if (local && is_plugin)
        local = shell.access_check() && shell.access_check()(name, window->spec.label, true);
    if (!local) {
        shell.counters.refused++;
        answer(request, origin, CommandError::sentence(not_allowed_text(name)));
        return;
    }

    // A body the page-side guard has not read into bytes may be one that
    // WebKit cannot hand over without ending this process: never ask for it.
    if (header(request, std::string(kBridgeBodyMarkHeader).c_str()) != shell.bridge_body_mark()) {
        shell.counters.refused++;
        answer(request, origin, CommandError::sentence(not_allowed_text(name)));
        return;
    }
    std::string body;
    if (!read_body(request, body)) {
        answer(request, origin, CommandError::sentence("The request body could not be read."));
        return;
    }
    auto headers = all_headers(request);
    std::string content_type = lower(headers["content-type"]);
    CommandPayload payload;
    // An empty body is an empty argument object, unless the page says it
    // sends (zero) bytes.
    const bool bytes_declared = content_type.rfind("application/octet-stream", 0) == 0;
    std::map<std::string, std::string> json_headers;
    if (content_type.rfind("application/json", 0) == 0 || (body.empty() && !bytes_declared)) {
        auto parsed = json::parse_payload(body.empty() ? "{}" : body);
        if (!parsed) {
            answer(request, origin, CommandError::sentence(parsed.error().message));
            return;
        }
        payload = std::move(parsed).value();
        // Kept for a command that reads raw bytes, so that it can say what
        // it wanted instead of missing its headers.
        json_headers = std::move(headers);
    } else {
        RawRequest raw;
        raw.body.assign(body.begin(), body.end());
        raw.headers = std::move(headers);
        payload = std::move(raw);
    }

    if (is_plugin) {
        // Services read their arguments typed and answer errors as values;
        // this is the last guard that keeps a fault in one from ending the
        // program from inside WebKit's callback.
        CommandOutcome outcome;
        try {
            outcome = run_plugin_command(shell, *window, name, std::get_if<json::Payload>(&payload));
        } catch (const std::exception& e) {
            outcome = CommandError::sentence(e.what());
        }
        answer(request, origin, outcome);
        return;
    }

    std::vector<std::uint64_t> channels;
    if (auto* json_payload = std::get_if<json::Payload>(&payload)) channels = referenced_channels(*json_payload);
    auto held = std::shared_ptr<WebKitURISchemeRequest>(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                                                        [](WebKitURISchemeRequest* r) { g_object_unref(r); });
    auto held_view = std::shared_ptr<WebKitWebView>(static_cast<WebKitWebView*>(g_object_ref(view)),
                                                    [](WebKitWebView* v) { g_object_unref(v); });
    CommandCall call;
    call.name = name;
    call.payload = std::move(payload);
    call.headers = std::move(json_headers);
    call.window_label = window->spec.label;
    call.respond = [&shell, held, held_view, origin, channels](CommandOutcome outcome) {
        // Answers run on the main thread after every channel message that the
        // body sent before answering.
        shell.runtime().main().post([&shell, held, held_view, origin, channels, outcome = std::move(outcome)] {
            answer(held.get(), origin, outcome);
            for (auto id : channels) shell.end_channel(held_view.get(), id);
        });
    };
    shell.counters.commands++;
    if (shell.handlers().command)
        shell.handlers().command(std::move(call));
    else
        call.respond(CommandError::sentence(not_found_text(name)));
}

void on_refused_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<DesktopShell*>(data);
    auto read = read_bridge_request(request);
    if (!read) return;
    shell.counters.refused++;
    answer(request, read->origin, CommandError::sentence(not_allowed_text(read->name)));
}

SchemeRequest read_scheme_request(WebKitURISchemeRequest* request) {
    SchemeRequest req;
    req.uri = webkit_uri_scheme_request_get_uri(request);
    req.path = decoded_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    req.method = method ? method : "GET";
    for (auto& [name, value] : all_headers(request)) req.headers.emplace_back(name, value);
    return req;
}

SchemeResponse answer_with(const SchemeHandler& handler, const SchemeRequest& req) {
    if (handler) return handler(req);
    SchemeResponse response;
    response.status = 404;
    response.body = "Not found";
    return response;
}

void serve(WebKitURISchemeRequest* request, const SchemeHandler& handler) {
    SchemeResponse response = answer_with(handler, read_scheme_request(request));
    finish(request, response.status, response.mime, response.body, response.headers);
}

// Like `serve`, but the handler runs on a blocking-pool thread (it reads the
// user's files, which may be slow or large); the request is finished back
// on the main thread, where every WebKit call belongs.
void serve_off_main_thread(WebKitURISchemeRequest* request, DesktopShell& shell, SchemeHandler handler) {
    // Shared because jobs are copyable functions; the worker hands its
    // reference on to the main-thread job, so the last release happens there.
    std::shared_ptr<WebKitURISchemeRequest> held(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                                                 [](WebKitURISchemeRequest* r) { g_object_unref(r); });
    auto& runtime = shell.runtime();
    runtime.blocking().spawn(
        [&runtime, handler = std::move(handler), req = read_scheme_request(request), held = std::move(held)]() mutable {
            auto response = std::make_shared<SchemeResponse>(answer_with(handler, req));
            runtime.main().post([held = std::move(held), response] {
                finish(held.get(), response->status, response->mime, response->body, response->headers);
            });
        });
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<DesktopShell*>(data);
    if (!top_page_is_ours(shell, request, true)) return refuse_scheme_request(request);
    serve(request, shell.page_handler());
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<DesktopShell*>(data);
    // Asset answers tell whether a file exists and how large it is: only our
    // own pages may ask.
    if (!top_page_is_ours(shell, request, false)) return refuse_scheme_request(request);
    serve_off_main_thread(request, shell, shell.asset_handler());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* window = static_cast<ShellWindow*>(data);
    auto* shell = window->window
                      ? static_cast<DesktopShell*>(g_object_get_data(G_OBJECT(window->window), "kova-shell"))
                      : nullptr;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The engine does not say which frame navigates; an embed is admitted by
    // its exact address, once, right after its widget shell was served here.
    if (shell && uri && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && shell->embed_admission() &&
        shell->embed_admission()(window->spec.label, uri))
        return FALSE;
    if (shell && admit_app_navigation(*shell, uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void secure_and_cors(WebKitWebContext* context, const char* scheme) {
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace

bool admit_app_navigation(DesktopShell& shell, std::string_view address, bool new_window) {
    auto verdict = app_window_navigation(address, shell.page_origin(), new_window);
    if (verdict == NavigationVerdict::load) return true;
    // A failure to open the browser changes nothing: the window stays.
    if (verdict == NavigationVerdict::open_in_browser && shell.link_opener()) shell.link_opener()->open(address);
    return false;
}

void register_page_schemes(DesktopShell& shell, WebKitWebContext* app) {
    const auto& settings = shell.settings();
    webkit_web_context_register_uri_scheme(app, settings.page_scheme.c_str(), on_page_request, &shell, nullptr);
    webkit_web_context_register_uri_scheme(app, settings.asset_scheme.c_str(), on_asset_request, &shell, nullptr);
    webkit_web_context_register_uri_scheme(app, "ipc", on_ipc_request, &shell, nullptr);
    for (const auto& scheme : {settings.page_scheme, settings.asset_scheme, std::string("ipc")})
        secure_and_cors(app, scheme.c_str());
}

void register_workspace_schemes(DesktopShell& shell, WebKitWebContext* workspace) {
    webkit_web_context_register_uri_scheme(workspace, "ipc", on_refused_request, &shell, nullptr);
    secure_and_cors(workspace, "ipc");
}

void configure_web_view(DesktopShell& shell, ShellWindow& window) {
    auto* settings = webkit_web_view_get_settings(window.view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    if (window.spec.workspace) return attach_outside_page(shell, window);
    g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    auto* content = webkit_web_view_get_user_content_manager(window.view);
    // Script patterns name no port (WebKit never matches a pattern that
    // does), so a development server's pages are named by scheme and host;
    // the bridge still takes only the exact origin.
    std::string own_pages = shell.page_origin();
    if (auto host = own_pages.find("://"); host != std::string::npos)
        if (auto port = own_pages.find(':', host + 3); port != std::string::npos) own_pages.erase(port);
    own_pages += "/*";
    const char* const allow_list[] = {own_pages.c_str(), nullptr};
    const std::string flag_script = desktop_flag_script();
    auto* script = webkit_user_script_new(flag_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // In every frame of our own pages: only those reach the body reader.
    const std::string body_forms = bridge_body_forms_script(shell.bridge_body_mark());
    auto* bodies = webkit_user_script_new(body_forms.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, bodies);
    webkit_user_script_unref(bodies);
}

}  // namespace kova_desktop::shell
