#pragma once
// Interactive views waiting to be loaded: each registered page is served
// once, within 30 seconds, to the window that registered it. At most 48
// pages and 16 MiB of content wait at any time.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace kova_desktop::utility::widget {

using Clock = std::chrono::steady_clock;

struct PendingWidgetPage {
    std::string owner;    // label of the window that registered it
    std::string content;  // the HTML, or the outside page's address
    std::string csp;
    Clock::time_point created;
    bool external = false;
};

inline constexpr std::size_t kMaxPendingPages = 48;
inline constexpr std::size_t kMaxPendingBytes = 16'777'216;
inline constexpr std::size_t kMaxWidgetHtmlBytes = 4'194'304;
inline constexpr auto kWidgetPageLifetime = std::chrono::seconds(30);

// What a request for a page carries that decides whether it is served.
struct WidgetPageRequest {
    std::string_view method;
    std::string_view host;
    std::string_view path;          // "/<id>", any number of leading slashes
    std::string_view window_label;  // of the web view that asked
};

class WidgetPages {
public:
    WidgetPages() = default;
    WidgetPages(const WidgetPages&) = delete;
    WidgetPages& operator=(const WidgetPages&) = delete;

    // Drops expired pages, then adds this one under a fresh random id;
    // "Too many pending interactive views." when the limits are reached.
    Result<std::string> add(PendingWidgetPage page);

    // Removes and answers the page when the request may have it; anything
    // else leaves the registry as it was.
    std::optional<PendingWidgetPage> take(const WidgetPageRequest& request, Clock::time_point now);

    std::size_t pending() const;

    // Whether a frame of this window may now load this outside address: the
    // window was just served the shell of an embed of exactly this address.
    // Each serving admits one load, within the page lifetime; every other
    // outside address keeps going to the browser.
    bool admit_embed(std::string_view window_label, std::string_view address, Clock::time_point now);

private:
    struct ServedEmbed {
        std::string owner;
        std::string address;
        Clock::time_point served;
    };

    mutable std::mutex mutex_;
    std::map<std::string, PendingWidgetPage, std::less<>> pages_;
    std::vector<ServedEmbed> embeds_;
};

// 32 lower-case hexadecimal digits of a random 128-bit number.
std::string new_widget_id();

struct WidgetResponse {
    int status = 404;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The fixed shell page around a served page, with its headers; a bare 404
// for every refused request.
WidgetResponse build_widget_page(WidgetPages& pages, const WidgetPageRequest& request, Clock::time_point now);

// The shell page with the content and its kind filled in.
std::string widget_shell(std::string_view content, bool external);

}  // namespace kova_desktop::utility::widget
