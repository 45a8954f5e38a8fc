/*
 * Puts a window's OutsidePagePolicy into effect through WebKit signals. attach_outside_page hangs
 * a LoadState on the web view, and the view's handlers look it up again to share the policy and
 * the flags of the current load, so a TLS handler can tell the failure handler what it saw.
 * watch_outside_downloads does the same for a web context: a started download is matched to its
 * window and gets a DownloadWatch that its later signals fill in and report. Both records are
 * owned by the GObject they describe and are deleted with it.
 */
#include "shell/outside_page.hpp"

#include <cstdlib>
#include <memory>
#include <string>

#include "native/linux/glib_ptr.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/shell_window.hpp"

namespace kova_desktop::shell {

using glib::GCharPtr;

namespace {

// What one web view's loads have done so far; our own failure page loads
// are no page load of the site.
struct LoadState {
    // Shared with the window's spec, so the callbacks stay alive for as long as the view does,
    // even if the spec lets go of them first.
    std::shared_ptr<const OutsidePagePolicy> policy;
    // WebKit sends WEBKIT_LOAD_FINISHED after a failed load too; this flag lets on_load_changed
    // tell that end from a real one. The next start clears it.
    bool failed = false;
    // Set when on_load_failed asks for the failure page. While it is set, a start is not reported,
    // and the next finish or failure just clears it.
    bool failure_page = false;
    // Carries the TLS verdict from on_tls_errors to on_load_failed, which WebKit calls next for
    // the same load.
    bool insecure = false;
};

// Null for a view that attach_outside_page has not prepared; the handlers check for that and leave
// such a view to WebKit's defaults.
LoadState* load_state(WebKitWebView* view) {
    return static_cast<LoadState*>(g_object_get_data(G_OBJECT(view), "kova-load-state"));
}

std::string scheme_of(const char* uri) {
    GCharPtr scheme(g_uri_parse_scheme(uri));
    if (!scheme) return {};
    std::string out(scheme.get());
    for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
    return out;
}

// Documents that frames of the page make for themselves.
bool is_frame_document(const std::string& uri, const std::string& scheme) {
    // The two about: addresses must match in full; another about: address is left to the policy's
    // navigation callback.
    return uri == "about:blank" || uri == "about:srcdoc" || scheme == "blob" || scheme == "data";
}

// TRUE tells WebKit that the decision has been made here. A handler that returns FALSE hands it on
// to the default, which lets the load go ahead.
gboolean refuse(WebKitPolicyDecision* decision) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// WebKit does not say which frame a navigation is for, so the policy applies
// in two steps: at the navigation itself for what a user clicked and for
// every address that is not a web page, and at the response for the main
// frame's page, where the frame is known.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    auto* state = load_state(view);
    if (!state || !state->policy) return FALSE;
    const auto& policy = *state->policy;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // Responses for frames and subresources pass without asking the policy; this step is about
        // the main page alone.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
        const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
        // A response without an address, or a policy without a navigation callback, ends in a
        // refusal rather than a load.
        if (uri && policy.navigation && policy.navigation(uri)) return FALSE;
        return refuse(decision);
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string uri = raw ? raw : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The callback gets the address, which may be empty, and decides what becomes of it; the
        // web view's own request is refused in either case.
        if (policy.new_window) policy.new_window(uri);
        return refuse(decision);
    }
    std::string scheme = scheme_of(uri.c_str());
    if (scheme == "http" || scheme == "https") {
        // Redirects, scripts and frames also navigate to web addresses, and here they cannot be
        // told apart. They pass for now, and a main page among them is checked at its response.
        // For example, a script that sets location to an https address passes here and meets
        // policy.navigation in the response branch.
        if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return FALSE;
    } else if (is_frame_document(uri, scheme)) {
        return FALSE;
    }
    // Reached by clicked web links and by other schemes such as mailto:. A clicked link that is
    // accepted here is asked about again at its response, so the callback must cope with seeing
    // one address twice.
    if (policy.navigation && policy.navigation(uri)) return FALSE;
    return refuse(decision);
}

// A page script's window.open asks for a new web view without a new-window
// decision first; it meets the same new-window policy, and no window opens.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    auto* state = load_state(view);
    if (state && state->policy && state->policy->new_window) {
        const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        state->policy->new_window(raw ? raw : "");
    }
    // A null widget tells WebKit that no new view was made, so window.open gets no window.
    return nullptr;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    auto* state = load_state(view);
    if (!state || !state->policy) return;
    if (event == WEBKIT_LOAD_STARTED) {
        // Both flags describe a single load and must be cleared before the next one, or an old
        // failure would hide the finish of a good page.
        state->failed = false;
        state->insecure = false;
        if (state->failure_page) return;
        const char* uri = webkit_web_view_get_uri(view);
        if (state->policy->page_load) state->policy->page_load(uri ? uri : "", PageLoad::started);
        return;
    }
    // Redirect and commit events are not passed on; the policy hears of starts and finishes.
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (state->failure_page) {
        state->failure_page = false;
        return;
    }
    if (state->failed) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (state->policy->page_load) state->policy->page_load(uri ? uri : "", PageLoad::finished);
}

// The order of the tests matters: a TLS problem noted earlier wins over whatever error ended the
// load, so a closed connection after a bad certificate still counts as insecure. Errors that match
// no case, such as a G_IO_ERROR for denied permission, become other.
PageFailure failure_of(const GError* error, bool insecure) {
    if (insecure || error->domain == G_TLS_ERROR) return PageFailure::insecure;
    if (error->domain == G_RESOLVER_ERROR) return PageFailure::not_found;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_TIMED_OUT: return PageFailure::timed_out;
            case G_IO_ERROR_HOST_NOT_FOUND: return PageFailure::not_found;
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_CONNECTION_CLOSED:
                return PageFailure::unreachable;
            default: break;
        }
    }
    if ((error->domain == WEBKIT_NETWORK_ERROR &&
         (error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED)) ||
        (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
        return PageFailure::unreachable;
    return PageFailure::other;
}

// Ends that are no failure of the page: a load the user or a newer load
// stopped, a response the policy refused, a load that became a download.
bool is_interruption(const GError* error) {
    // Error codes are unique within their domain alone, so domain and code are compared together.
    return (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
           (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
           (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED);
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri, GError* error, gpointer) {
    auto* state = load_state(view);
    if (!state || !state->policy) return FALSE;
    // Set before the early returns below, so that the finish event following an interruption is
    // not reported as a loaded page either.
    state->failed = true;
    if (state->failure_page) {
        // Our own page was stopped by a newer load.
        state->failure_page = false;
        // TRUE keeps WebKit from showing its own error page. No second failure page is built here,
        // so a failing failure page cannot set off another.
        return TRUE;
    }
    if (is_interruption(error) || !state->policy->failed_page) return TRUE;
    std::string uri = failing_uri ? failing_uri : "";
    // An address outside the policy goes where the policy sends it instead.
    if (state->policy->navigation && !state->policy->navigation(uri)) return TRUE;
    std::string html = state->policy->failed_page(uri, failure_of(error, state->insecure));
    // Set before the call, so that a load event sent during it already finds the flag.
    state->failure_page = true;
    // The failing address is handed over as the address of the replacement text, so the view still
    // stands at the page that the user wanted.
    webkit_web_view_load_alternate_html(view, html.c_str(), uri.c_str(), nullptr);
    return TRUE;
}

#ifdef KOVA_TEST_HOOKS
// Test builds trust the test service's own CA (KOVA_TEST_CA_FILE) for the
// workspace service, as the program's HTTP client does.
bool trusted_by_test_ca(GTlsCertificate* certificate, const char* uri) {
    const char* ca_file = std::getenv("KOVA_TEST_CA_FILE");
    if (!ca_file || !*ca_file) return false;
    GError* error = nullptr;
    glib::GObjectPtr<GTlsCertificate> ca(g_tls_certificate_new_from_file(ca_file, &error));
    // Takes ownership of the error so that it is freed; a CA file that cannot be read just means
    // no trust.
    glib::GErrorPtr ignored(error);
    if (!ca) return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return false;
    // The host text belongs to the parsed address, so it is copied before the unref. An address
    // without a host gives an empty name.
    std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    g_uri_unref(parsed);
    glib::GObjectPtr<GSocketConnectable> identity(g_network_address_new(host.c_str(), 443));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTlsCertificateFlags flags = g_tls_certificate_verify(certificate, identity.get(), ca.get());
    G_GNUC_END_IGNORE_DEPRECATIONS
    return flags == 0;
}
#endif

// FALSE lets WebKit go on to the load-failed signal, where the insecure flag picks the kind of
// failure page.
gboolean on_tls_errors(WebKitWebView* view, const char* failing_uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                       gpointer) {
    auto* state = load_state(view);
    if (state) state->insecure = true;
#ifdef KOVA_TEST_HOOKS
    if (failing_uri && trusted_by_test_ca(certificate, failing_uri)) {
        GUri* parsed = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
        if (parsed) {
            webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                               g_uri_get_host(parsed));
            g_uri_unref(parsed);
        }
        // Returning TRUE below means load-failed is not sent for this load, so failed is set by
        // hand to keep its finish event from the policy.
        if (state) {
            state->insecure = false;
            state->failed = true;
        }
        // Loaded again once the failed load has ended.
        struct Again {
            glib::GObjectPtr<WebKitWebView> view;
            std::string uri;
        };
        // The idle source runs once; GLib then calls the last function, which deletes the record
        // and with it the hold on the view.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* again = static_cast<Again*>(data);
                webkit_web_view_load_uri(again->view.get(), again->uri.c_str());
                return G_SOURCE_REMOVE;
            },
            new Again{glib::retain(view), failing_uri}, [](gpointer data) { delete static_cast<Again*>(data); });
        return TRUE;
    }
#endif
    return FALSE;
}

// ---- downloads ------------------------------------------------------------

struct DownloadWatch {
    // Held separately from the window, so a download can still report its end after the window has
    // gone.
    std::shared_ptr<const OutsidePagePolicy> policy;
    std::uint64_t id = 0;
    // The address of the request as the download started.
    std::string url;
    bool failed = false;
};

std::string path_of(const char* uri) {
    if (!uri) return {};
    GCharPtr path(g_filename_from_uri(uri, nullptr, nullptr));
    return path ? path.get() : std::string(uri);
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    std::optional<std::string> destination;
    if (watch->policy->download_requested)
        destination = watch->policy->download_requested(DownloadStart{watch->id, watch->url, suggested ? suggested : ""});
    // No destination means the policy declined or has no callback for requests; the download is
    // then cancelled and marked as failed for the report at its end.
    if (!destination) {
        watch->failed = true;
        webkit_download_cancel(download);
        return TRUE;
    }
    // The conversion needs an absolute path; a relative one gives null, and the download is
    // cancelled.
    GCharPtr uri(g_filename_to_uri(destination->c_str(), nullptr, nullptr));
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // With overwriting off, a file already at the destination makes the download fail instead of
    // being replaced.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

// Records the failure and reports nothing, because WebKit sends finished after failed; the policy
// thus hears of one end.
void on_download_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadWatch*>(data)->failed = true; }

void on_download_finished(WebKitDownload* download, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    DownloadEnd end{watch->id, watch->url, std::nullopt, !watch->failed};
    // A download that ended before a destination was set has none, and final_path stays empty.
    if (const char* destination = webkit_download_get_destination(download)) end.final_path = path_of(destination);
    if (watch->policy->download_finished) watch->policy->download_finished(end);
}

// The downloads of one web context, numbered as they start.
struct ContextDownloads {
    // Held by reference, so the shell must outlive the downloads of the context.
    DesktopShell& shell;
    std::uint64_t started = 0;
};

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto& downloads = *static_cast<ContextDownloads*>(data);
    auto* window = downloads.shell.find_by_view(webkit_download_get_web_view(download));
    // A download that belongs to no window with a policy is cancelled before a number is taken or
    // a handler connected, so no policy hears of it.
    if (!window || !window->spec.policy) {
        webkit_download_cancel(download);
        return;
    }
    // The count is raised first, so the first download of a context is number 1. Numbers are
    // unique within one context, not across several.
    auto* watch = new DownloadWatch{window->spec.policy, ++downloads.started, {}, false};
    if (auto* request = webkit_download_get_request(download)) {
        const char* uri = webkit_uri_request_get_uri(request);
        watch->url = uri ? uri : "";
    }
    // The download owns the record, so the bare pointer given to the handlers below stays valid
    // whenever they run.
    g_object_set_data_full(G_OBJECT(download), "kova-download", watch,
                           [](gpointer p) { delete static_cast<DownloadWatch*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), watch);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), watch);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), watch);
}

}  // namespace

void attach_outside_page(DesktopShell&, ShellWindow& window) {
    // A window without a policy keeps WebKit's default behaviour.
    if (!window.spec.policy) return;
    // Call this once for a view: a second call would replace the state and connect the handlers
    // twice.
    auto* state = new LoadState{window.spec.policy};
    g_object_set_data_full(G_OBJECT(window.view), "kova-load-state", state,
                           [](gpointer p) { delete static_cast<LoadState*>(p); });
    g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(window.view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(window.view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(window.view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
    auto* content = webkit_web_view_get_user_content_manager(window.view);
    for (const auto& source : window.spec.policy->init_scripts) {
        // The two null lists set no address filter, so the script runs in the top frame of
        // whatever page loads, before the page's own scripts.
        auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        // The content manager keeps its own reference, so ours is dropped at once.
        webkit_user_script_unref(script);
    }
    for (const auto& source : window.spec.policy->world_scripts) {
        // A script in a named world shares the document with the page but not its JavaScript
        // variables, so neither sees the other's globals.
        auto* script = webkit_user_script_new_for_world(source.script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                        source.world.c_str(), nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
}

void watch_outside_downloads(DesktopShell& shell, WebKitWebContext* context) {
    // One counter for the context, deleted with it. Calling this twice for a context would delete
    // the counter that the first handler still points to.
    auto* downloads = new ContextDownloads{shell};
    g_object_set_data_full(G_OBJECT(context), "kova-downloads", downloads,
                           [](gpointer p) { delete static_cast<ContextDownloads*>(p); });
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), downloads);
}

}  // namespace kova_desktop::shell
