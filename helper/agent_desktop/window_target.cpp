/*
 * Resolves a window id and application name to a listed X window, then that window to its
 * accessibility element. The X side matches on the id and then checks the name. The accessibility
 * side narrows by process, then by title, and turns to geometry only when several elements share
 * the title, failing rather than guessing.
 */
#include "window_target.hpp"

#include <cstdlib>

namespace agent_desktop {
namespace {

// Frame bounds may include the window manager's decoration around the
// client area.
constexpr int decoration_slack = 64;

bool holds(const Bounds& outer, const Rectangle& inner) {
    // Two pixels of slack on each edge, and at most 128 extra pixels per dimension. An 800x600
    // client at 100,100 fits a frame of 810x635 at 95,70, but not a 1920x1080 one.
    return outer.x <= inner.x + 2 && outer.y <= inner.y + 2 &&
           outer.x + outer.width + 2 >= inner.x + inner.width && outer.y + outer.height + 2 >= inner.y + inner.height &&
           outer.width <= inner.width + 2 * decoration_slack && outer.height <= inner.height + 2 * decoration_slack;
}

}  // namespace

Outcome<ClientWindow> find_window(Display* display, const std::string& app, const std::string& window_id) {
    auto xid = parse_window_id(window_id);
    if (!xid) return Failure{codes::window_not_found, "No window has this id."};
    for (auto& window : client_windows(display))
        if (window.xid == *xid) {
            // Ids are unique in the list, so no later entry could match.
            if (window.app_name != app) break;
            return window;
        }
    return Failure{codes::window_not_found, "No window of this application has this id."};
}

Outcome<Element> find_window_element(Display* display, const ClientWindow& window) {
    if (window.pid == 0) return Failure{codes::window_not_found, "The window's process is unknown."};
    auto applications = accessible_applications();
    if (!applications.ok()) return applications.failure();

    std::vector<Element> named;
    for (auto& application : applications.value()) {
        if (application.pid != window.pid) continue;
        for (auto& top : children_of(application.root.get(), 256)) {
            if (has_state(top.get(), ATSPI_STATE_DEFUNCT)) continue;
            if (name_of(top.get()).value_or("") == window.title) named.push_back(std::move(top));
        }
    }
    if (named.empty()) return Failure{codes::window_not_found, "The window is not on the accessibility bus."};
    if (named.size() == 1) return std::move(named.front());

    auto area = window_area(display, window.xid);
    std::vector<Element> placed;
    for (auto& element : named) {
        auto bounds = bounds_of(element.get());
        // Without an area or bounds nothing is placed, which ends as ambiguous.
        if (area && bounds && holds(*bounds, *area)) placed.push_back(std::move(element));
    }
    if (placed.size() == 1) return std::move(placed.front());
    return Failure{codes::ambiguous_target, "Several windows of the application match this window."};
}

}  // namespace agent_desktop
