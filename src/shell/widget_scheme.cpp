/*
 * Answers requests for the `kova-widget:` scheme from memory. WebKit calls on_widget_request with
 * the shell registered for the scheme. That callback gathers the window label, method, host and
 * path into a WidgetRequest and passes it to the shell's widget handler. The handler's
 * SchemeResponse then goes through finish_widget back to WebKit before the callback returns.
 * Separately, WebRTC can be switched off for a single view.
 */
#include "shell/widget_scheme.hpp"

#include <glib.h>

#include <memory>

#include "shell/desktop_shell.hpp"
#include "native/linux/glib_ptr.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {
namespace {

using glib::GObjectPtr;

// A null URI, one GLib cannot parse and one without a host all give an empty string. The host
// belongs to the parsed GUri, so it is copied before the unref.
std::string host_of(const char* uri) {
    GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (!parsed) return {};
    std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    g_uri_unref(parsed);
    return host;
}

void finish_widget(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
    // g_bytes_new copies the body and the stream keeps its own reference to the bytes, so WebKit
    // can go on reading after `answer` is gone.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        // WebKit takes the MIME type from the response's own content type, so this header, matched
        // in any letter case, is set there as well as in the list.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes ownership of `headers`, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_widget_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<DesktopShell*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // A request without a view, or from a view the shell does not find, goes on with an empty
    // window label; the handler sees that and decides.
    ShellWindow* window = view ? shell.find_by_view(view) : nullptr;
    WidgetRequest widget;
    widget.window_label = window ? window->spec.label : std::string();
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    widget.method = method ? method : "GET";
    widget.host = host_of(webkit_uri_scheme_request_get_uri(request));
    const char* path = webkit_uri_scheme_request_get_path(request);
    widget.path = path ? path : "";
    SchemeResponse answer;
    // Stands as the answer, with an empty body, when the shell has no widget handler.
    answer.status = 404;
    if (shell.widget_handler()) answer = shell.widget_handler()(widget);
    finish_widget(request, answer);
}

}  // namespace

void register_widget_scheme(DesktopShell& shell, WebKitWebContext* app) {
    // The context keeps a bare pointer to the shell and no destroy callback, so the shell must
    // outlive every request of this scheme.
    webkit_web_context_register_uri_scheme(app, "kova-widget", on_widget_request, &shell, nullptr);
    // A secure scheme, so that our secure page may frame it; never CORS-enabled.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(app), "kova-widget");
}

bool disable_peer_connections(WebKitWebView* view) {
    // WebKitGTK settings belong to the main thread; a caller that does not own the default main
    // context changes nothing and gets false.
    if (!view || !g_main_context_is_owner(g_main_context_default())) return false;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (!settings) return false;
    webkit_settings_set_enable_webrtc(settings, FALSE);
    return webkit_settings_get_enable_webrtc(settings) == FALSE;
}

}  // namespace kova_desktop::shell
