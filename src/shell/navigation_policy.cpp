#include "shell/navigation_policy.hpp"

#include <glib.h>

#include <memory>
#include <string>

namespace kova_desktop::shell {
namespace {

struct UriFree {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// The scheme, lower-cased, of a parsable absolute address; "" otherwise.
std::string scheme_of(std::string_view address) {
    char* scheme = g_uri_parse_scheme(std::string(address).c_str());
    if (!scheme) return {};
    std::string out(scheme);
    g_free(scheme);
    for (auto& c : out) c = g_ascii_tolower(c);
    return out;
}

// The document a frame of our own page may hold: a widget frame (the page
// policy admits no other frame source) or an empty document.
bool is_frame_document(std::string_view address) {
    if (address == "about:blank" || address == "about:srcdoc") return true;
    return scheme_of(address) == "kova-widget";
}

}  // namespace

bool is_own_page(std::string_view address, std::string_view page_origin) {
    std::string text(address);
    // A blob made by our own page carries our origin inside it.
    if (scheme_of(text) == "blob") text = text.substr(5);
    std::unique_ptr<GUri, UriFree> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    std::unique_ptr<GUri, UriFree> origin(g_uri_parse(std::string(page_origin).c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri || !origin) return false;
    const char* host = g_uri_get_host(uri.get());
    return g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), g_uri_get_scheme(origin.get())) == 0 && host &&
           g_ascii_strcasecmp(host, g_uri_get_host(origin.get())) == 0 && g_uri_get_port(uri.get()) == g_uri_get_port(origin.get()) &&
           g_uri_get_userinfo(uri.get()) == nullptr;
}

NavigationVerdict app_window_navigation(std::string_view address, std::string_view page_origin, bool new_window) {
    if (!new_window && (is_own_page(address, page_origin) || is_frame_document(address))) return NavigationVerdict::load;
    std::string scheme = scheme_of(address);
    if (scheme == "http" || scheme == "https" || scheme == "mailto") return NavigationVerdict::open_in_browser;
    return NavigationVerdict::refuse;
}

}  // namespace kova_desktop::shell
