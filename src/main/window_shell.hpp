#pragma once
// What the core asks of the window system. The GTK shell implements it; the
// headless runner answers as if no window were open.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/rgba.hpp"
#include "core/result.hpp"

namespace kova_desktop {

// A page load of the main frame: its start and its successful end.
enum class PageLoad { started, finished };
// Why a page could not load, in the terms a user can act on.
enum class PageFailure { not_found, unreachable, timed_out, insecure, other };

// A download the page asks for, and its end. `download` tells two downloads
// of the same address apart.
struct DownloadStart {
    std::uint64_t download = 0;
    std::string url;
    std::string proposed_name;  // the file name the server or the page proposes
};
struct DownloadEnd {
    std::uint64_t download = 0;
    std::string url;
    std::optional<std::string> final_path;
    bool succeeded = false;
};

// What a web view that shows an outside site (the workspace service) asks
// of the application. The window shell calls every handler on the main
// thread; only navigations of the main frame reach `navigation`.
struct OutsidePagePolicy {
    std::function<bool(const std::string& url)> navigation;  // true loads it
    std::function<void(const std::string& url)> new_window;  // no second window ever opens
    std::function<void(const std::string& url, PageLoad event)> page_load;
    // The page of ours shown in place of a page that could not load.
    std::function<std::string(const std::string& url, PageFailure why)> failed_page;
    // The destination of a download, or nothing to refuse it.
    std::function<std::optional<std::string>(const DownloadStart&)> download_requested;
    std::function<void(const DownloadEnd&)> download_finished;
    // Scripts run at document start in the main frame, in the page's world.
    std::vector<std::string> init_scripts;
    // Scripts run at document start in the main frame, each in the named
    // script world: the page shares the document with them but none of their
    // objects, so what they hold stays out of its reach.
    struct WorldScript {
        std::string script;
        std::string world;
    };
    std::vector<WorldScript> world_scripts;
};

// The page half of a native title bar: a script run in its own script world,
// which neither the page nor any other script world can reach.
struct TitleBarSpec {
    std::string script;
    std::string world;
};

// A page script of our own in its own script world of the top frame, and
// the handler through which it asks the core. Messages count only while the
// window's main frame shows `origin`; `on_message` gets each as JSON text
// on the main thread and answers once through `reply` (JSON text, or ""
// for no value), at once or later.
struct ScriptHostSpec {
    std::string script;
    std::string world;
    std::string handler;
    std::string origin;
    std::function<void(const std::string& request, std::function<void(const std::string& reply)> reply)> on_message;
};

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
    // Set for a window that shows an outside site.
    std::shared_ptr<const OutsidePagePolicy> policy;
    // Stays above the windows of other applications.
    bool keep_above = false;
    // The window and its web view let the desktop show through where the
    // page is transparent (when the window manager composites).
    bool transparent = false;
    // Placed in the middle of the screen when it has no saved placement.
    bool centred = false;
    // A floating panel: no title bar or window buttons, not in the task
    // list or the pager.
    bool panel = false;
};

// One entry of the status item's menu (the system tray).
struct StatusMenuEntry {
    enum class Kind { item, check, submenu, separator };
    Kind kind = Kind::item;
    std::string id;
    std::string label;
    bool enabled = true;
    bool checked = false;
    std::vector<StatusMenuEntry> entries;  // of a submenu
    // A hidden entry takes no room in the menu until it is shown.
    bool visible = true;
};

// A picture for the status item: SVG text for light and for dark panels
// (the same text where one serves both), under a name of its own. A
// symbolic picture (a silhouette) is one the tray may recolour to suit the
// panel. No name: the item's regular icon.
struct StatusPicture {
    std::string name;
    std::string light_svg;
    std::string dark_svg;
    bool symbolic = false;
};

// The status item: its identifier, tooltip and menu, whose activations go to
// the shell's menu-event handler like those of the application menu.
struct StatusItemSpec {
    std::string id;
    std::string tooltip;
    std::vector<StatusMenuEntry> entries;
};

// A yes-or-no question for the user: a title, a sentence or two, and the
// label of the button that says yes.
struct Question {
    std::string title;
    std::string detail;
    std::string accept;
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
    // A dialog, file chooser or drop-down list of the window's own shows over it.
    virtual bool has_attached_dialog(std::string_view) const { return false; }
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
    // The application menu's own items and the status menu's, by identifier,
    // in every window.
    virtual void set_menu_text(std::string_view, std::string_view) {}
    // "CmdOrCtrl+N" and the like; empty removes the accelerator.
    virtual void set_menu_accelerator(std::string_view, std::string_view) {}
    // The native title bar of a window that shows an outside site.
    // A window system without native title bars installs nothing.
    virtual Status install_title_bar(std::string_view, const TitleBarSpec&) { return {}; }
    // Registers the handler and the script, and runs it once for the page already there.
    virtual Status install_script_host(std::string_view, const ScriptHostSpec&) { return {}; }
    // Runs a script in a script world of the window's main frame, without waiting.
    virtual Status evaluate_in_world(std::string_view, std::string_view, std::string_view) { return {}; }
    // The check items with this identifier, in the application menu and the
    // status item's menu alike.
    virtual void set_menu_checked(std::string_view, bool) {}
    virtual Result<bool> menu_checked(std::string_view id) const {
        return Error("There is no menu item " + std::string(id) + ".");
    }
    // Enables or disables the menu entries with this identifier.
    virtual void set_menu_enabled(std::string_view, bool) {}
    // Shows or hides the status menu's entries with this identifier.
    virtual void set_menu_visible(std::string_view, bool) {}
    // The text shown next to the status item's icon; empty shows none.
    virtual void set_status_label(std::string_view) {}
    // The status item's icon; false when it could not be shown.
    virtual bool set_status_picture(const StatusPicture&) { return true; }
    // The status item's tooltip and accessible description.
    virtual void set_status_tooltip(std::string_view) {}
    // Puts the status item into the desktop's tray; without a desktop there
    // is none and nothing to fail.
    virtual Status create_status_item(const StatusItemSpec&) { return {}; }
    // Asks the application to quit (the run-event handler may defer it).
    virtual void request_exit(int) {}
    // A message dialog that nobody waits for.
    virtual void show_message(std::string_view, std::string_view) {}
    // Opens an address with the user's default application.
    virtual Status open_url(std::string_view) { return Error("There is no desktop to open the address on."); }
    // On the main thread: shows the folder picker titled `title` over the
    // window with this label (on its own when that window is not open),
    // starting in `start` when given; `done` gets the chosen folder's address
    // ("file:///…"), or nothing when the user cancelled.
    virtual Status choose_folder(std::string_view /*label*/, std::string_view /*title*/,
                                 const std::optional<std::string>& /*start*/,
                                 std::function<void(std::optional<std::string>)> /*done*/) {
        return Error("There is no window system to choose a folder.");
    }
    // Asks `question` above the window with this label (on its own when that
    // window is not open); `answer` gets true for yes, false for no or a
    // dialog closed unanswered.
    virtual Status ask(std::string_view /*label*/, const Question& /*question*/, std::function<void(bool)> /*answer*/) {
        return Error("There is no window system to ask in.");
    }
    // Switches peer connections (WebRTC) off in the window's web view and
    // answers whether they now read off.
    virtual Result<bool> disable_peer_connections(std::string_view label) {
        return Error("The window " + std::string(label) + " is not open.");
    }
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
