#pragma once
// What the core asks of the window system. The GTK shell implements it; the
// headless runner answers as if no window were open.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/rgba.hpp"
#include "core/result.hpp"

namespace kova_desktop {

// A window to create: its label, the address its web view loads, its title
// and its inner size and minimum inner size in logical pixels.
struct WindowSpec {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    // The workspace window shows the service's pages in a web context of its
    // own, without the command bridge.
    bool workspace = false;
    // What the window and its web view show until the page paints.
    std::optional<config::Rgba> background;
};

class WindowShell {
public:
    virtual ~WindowShell() = default;

    virtual bool exists(std::string_view label) const = 0;
    virtual bool is_visible(std::string_view label) const = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    virtual Status focus(std::string_view label) = 0;
    // A close request: the window-event handler decides whether it closes.
    virtual Status close(std::string_view label) = 0;

    // Labels of the open windows, in the order they were created.
    virtual std::vector<std::string> labels() const { return {}; }
    virtual bool is_minimized(std::string_view) const { return false; }
    virtual bool is_focused(std::string_view) const { return false; }
    virtual Result<bool> is_fullscreen(std::string_view) const { return false; }
    virtual Result<bool> is_maximized(std::string_view) const { return false; }
    virtual Status set_fullscreen(std::string_view, bool) { return {}; }
    virtual Status set_maximized(std::string_view, bool) { return {}; }
    virtual Status unminimize(std::string_view) { return {}; }
    // Creates the window hidden; it shows itself once its placement is done.
    virtual Status create(const WindowSpec& spec) { return Error("There is no window system to open " + spec.label + "."); }
    // Removes the window at once, without a close request.
    virtual Status destroy(std::string_view) { return {}; }
    virtual Result<std::string> current_url(std::string_view label) const {
        return Error("The window " + std::string(label) + " is not open.");
    }
    virtual Status navigate(std::string_view label, std::string_view) {
        return Error("The window " + std::string(label) + " is not open.");
    }
    virtual Status evaluate_script(std::string_view label, std::string_view) {
        return Error("The window " + std::string(label) + " is not open.");
    }
    virtual Status reload(std::string_view) { return {}; }
    virtual Status set_zoom(std::string_view, double) { return {}; }
    // Fits the window's frame into the visible area of its monitor.
    virtual Status fit_to_work_area(std::string_view) { return {}; }
    // The application menu's own items, by identifier, in every window.
    virtual void set_menu_text(std::string_view, std::string_view) {}
    // "CmdOrCtrl+N" and the like; empty removes the accelerator.
    virtual void set_menu_accelerator(std::string_view, std::string_view) {}
    // Opens an address with the user's default application.
    virtual Status open_url(std::string_view) { return Error("There is no desktop to open the address on."); }
};

// No display: no window exists, showing or hiding a missing window is not an error.
class HeadlessWindows final : public WindowShell {
public:
    bool exists(std::string_view) const override { return false; }
    bool is_visible(std::string_view) const override { return false; }
    Status show(std::string_view) override { return {}; }
    Status hide(std::string_view) override { return {}; }
    Status focus(std::string_view) override { return {}; }
    Status close(std::string_view) override { return {}; }
};

}  // namespace kova_desktop
