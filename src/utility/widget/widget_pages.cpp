/*
 * Holds registered pages in a map until a matching request takes them, and builds the response
 * that carries them. add files a page under a random id; build_widget_page calls take, which
 * removes it, and wraps the content in the fixed shell. Taking an outside page also leaves an
 * entry in embeds_, which admit_embed uses up when the frame inside the shell loads that address.
 * One mutex guards both collections.
 */
#include "utility/widget/widget_pages.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

#include <cstdio>
#include <cstdlib>

#include "connection/url.hpp"
#include "core/base64.hpp"

namespace kova_desktop::utility::widget {
namespace {

// Only this shell ever loads on the widget scheme; the content runs inside
// it in a second, opaque sandbox, and only while the engine offers no peer
// connections.
constexpr std::string_view kShell =
    "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\"><style>html,body,iframe{border:0;margin:0;width:100%;height:100%;display:block;color-scheme:light dark}</style><body><script>\n"
    "// Only this fixed shell ever loads on the registered protocol. The content runs in a second opaque sandbox.\n"
    "const peerConnectionsAvailable = typeof RTCPeerConnection !== 'undefined' || typeof webkitRTCPeerConnection !== 'undefined' || typeof RTCIceGatherer !== 'undefined';\n"
    "// The native engine preference must already be active in this freshly loaded realm.\n"
    "if (peerConnectionsAvailable) {\n"
    "  document.body.textContent='Interactive preview unavailable. Network isolation is inactive.';\n"
    "} else if (window.parent !== window) {\n"
    "  const frame=document.createElement('iframe');\n"
    "  frame.sandbox='allow-scripts';\n"
    "  frame.referrerPolicy='no-referrer';\n"
    "  frame.title='Sandboxed content';\n"
    "  window.addEventListener('message',e=>{\n"
    "    if(e.source===parent)frame.contentWindow?.postMessage(e.data,'*');\n"
    "    else if(e.source===frame.contentWindow)parent.postMessage(e.data,'*');\n"
    "  });\n"
    "  const source=new TextDecoder().decode(Uint8Array.from(atob('__SOURCE__'),c=>c.charCodeAt(0)));\n"
    "  if (__EXTERNAL__) frame.src=source;\n"
    "  else frame.srcdoc=source;\n"
    "  document.body.append(frame);\n"
    "}\n"
    "</script>\n";

bool expired(const PendingWidgetPage& page, Clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - page.created) >= kWidgetPageLifetime;
}

// An address as the engine writes it when it loads it: the host in lower
// case, an empty path as "/", no fragment. Anything unparsable stays as it is
// and matches only itself.
std::string embed_key(std::string_view address) {
    auto url = connection::Url::parse(address);
    if (!url) return std::string(address);
    std::string key = url->origin();
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Unlike the origin, path and query keep their case. take stores this key and admit_embed
    // builds it again from the address being loaded, so both sides must keep using this function.
    std::string path = url->path();
    key += path.empty() ? "/" : path;
    if (auto query = url->query()) key += "?" + *query;
    return key;
}

void replace_once(std::string& text, std::string_view marker, std::string_view value) {
    if (auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), value);
}

}  // namespace

std::string new_widget_id() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no safe id without the system's randomness
    char hex[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in hex[32], hence the 33 bytes.
    for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return std::string(hex, 32);
}

Result<std::string> WidgetPages::add(PendingWidgetPage page) {
    // Held to the end, so that no other page can slip in between the limit check and the
    // insertion.
    std::lock_guard lock(mutex_);
    std::size_t pending_bytes = 0;
    for (auto it = pages_.begin(); it != pages_.end();) {
        // The new page's creation time serves as the current time, so callers must stamp the page
        // just before adding it.
        if (expired(it->second, page.created)) {
            it = pages_.erase(it);
        } else {
            pending_bytes += it->second.content.size();
            ++it;
        }
    }
    // Both limits may be reached exactly: four pages of 4 MiB fill the 16 MiB, and a fifth with
    // even one byte is refused. An outside page counts only the length of its address.
    if (pages_.size() >= kMaxPendingPages || pending_bytes + page.content.size() > kMaxPendingBytes)
        return Error("Too many pending interactive views.");
    // emplace leaves an existing entry untouched, so an id already in use is drawn again;
    // otherwise the caller would get the id of another page.
    std::string id = new_widget_id();
    while (pages_.contains(id)) id = new_widget_id();
    pages_.emplace(id, std::move(page));
    return id;
}

std::optional<PendingWidgetPage> WidgetPages::take(const WidgetPageRequest& request, Clock::time_point now) {
    std::string_view id = request.path;
    while (id.starts_with('/')) id.remove_prefix(1);
    std::lock_guard lock(mutex_);
    auto it = pages_.find(id);
    // The end test must come first, because the later ones read the entry. A refusal changes
    // nothing, so a request from the wrong window does not use up the owner's page; an expired
    // page stays until the next add drops it.
    if (it == pages_.end() || request.method != "GET" || request.host != "localhost" ||
        request.window_label != it->second.owner || expired(it->second, now))
        return std::nullopt;
    // Moved out before the erase, which destroys the entry.
    PendingWidgetPage page = std::move(it->second);
    pages_.erase(it);
    if (page.external) {
        std::erase_if(embeds_, [&](const ServedEmbed& embed) { return now - embed.served >= kWidgetPageLifetime; });
        // Entries are appended as pages are served, so the front one is the oldest. When the list
        // is full it gives way, and the new page is still served.
        if (embeds_.size() >= kMaxPendingPages) embeds_.erase(embeds_.begin());
        // Recorded before the shell is returned, so the entry is there when the shell's frame
        // starts to load the address.
        embeds_.push_back({page.owner, embed_key(page.content), now});
    }
    return page;
}

bool WidgetPages::admit_embed(std::string_view window_label, std::string_view address, Clock::time_point now) {
    const std::string key = embed_key(address);
    std::lock_guard lock(mutex_);
    auto it = std::find_if(embeds_.begin(), embeds_.end(), [&](const ServedEmbed& embed) {
        return embed.owner == window_label && embed.address == key && now - embed.served < kWidgetPageLifetime;
    });
    if (it == embeds_.end()) return false;
    // Erasing the one match uses up the admission: the same address served twice leaves two
    // entries and admits two loads.
    embeds_.erase(it);
    return true;
}

std::size_t WidgetPages::pending() const {
    std::lock_guard lock(mutex_);
    return pages_.size();
}

std::string widget_shell(std::string_view content, bool external) {
    std::string page(kShell);
    // Base64 holds no quote, angle bracket or underscore, so the content cannot end the script's
    // string literal or the script element, nor be taken for the second marker.
    replace_once(page, "__SOURCE__", encode_base64(content));
    replace_once(page, "__EXTERNAL__", external ? "true" : "false");
    return page;
}

WidgetResponse build_widget_page(WidgetPages& pages, const WidgetPageRequest& request, Clock::time_point now) {
    auto page = pages.take(request, now);
    if (!page) return {};
    // The policy header applies to the shell, and a srcdoc frame inherits it, which is how it
    // reaches registered HTML. An outside page loaded through src brings its own policy instead.
    return WidgetResponse{200,
                          {{"Content-Type", "text/html; charset=utf-8"},
                           {"Content-Security-Policy", page->csp},
                           {"Referrer-Policy", "no-referrer"},
                           {"X-DNS-Prefetch-Control", "off"},
                           {"X-Content-Type-Options", "nosniff"},
                           {"Cache-Control", "no-store"},
                           {"Permissions-Policy",
                            "camera=(), microphone=(), geolocation=(), clipboard-read=(), clipboard-write=()"}},
                          widget_shell(page->content, page->external)};
}

}  // namespace kova_desktop::utility::widget
