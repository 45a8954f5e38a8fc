/*
 * Reads top-level windows and their properties through Xlib and turns window numbers into text ids
 * and back. Every property goes through one reader that owns the returned memory, and its callers
 * check format and count before casting. Listing and focus lookup both first ask whether an EWMH
 * window manager runs, and otherwise work from the root's window tree. Windows can vanish between
 * two calls, so open_display installs an error handler that lets such reads fail quietly, and
 * callers skip the window or return nothing.
 */
#include "x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>

namespace agent_desktop {
namespace {

// Windows may close while they are read; Xlib's default handler would end
// the process on the resulting BadWindow.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct XFreer {
    void operator()(unsigned char* data) const {
        if (data) XFree(data);
    }
};

// The data pointer means nothing without format and count: format 8 is bytes, format 32 is an
// array of long, whatever the size of long.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, XFreer> data;
};

std::optional<Property> read_property(Display* display, Window window, const char* name, Atom wanted_type) {
    Atom atom = XInternAtom(display, name, False);
    Property property;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so at most 4 MiB is read. When the stored type
    // differs from the wanted one, the call still succeeds but reports zero items, which is why
    // callers check count before reading the first item.
    if (XGetWindowProperty(display, window, atom, 0, 1 << 20, False, wanted_type, &property.type, &property.format,
                           &property.count, &remaining, &data) != Success)
        return std::nullopt;
    // Ownership is taken before the checks below, so an early return still frees the buffer.
    property.data.reset(data);
    if (property.type == None || !property.data) return std::nullopt;
    return property;
}

std::vector<Window> window_list(Display* display, Window root, const char* name) {
    auto property = read_property(display, root, name, XA_WINDOW);
    std::vector<Window> windows;
    if (!property || property->format != 32) return windows;
    // Format 32 properties come as an array of long.
    auto* items = reinterpret_cast<const unsigned long*>(property->data.get());
    windows.assign(items, items + property->count);
    return windows;
}

std::optional<unsigned long> cardinal(Display* display, Window window, const char* name) {
    auto property = read_property(display, window, name, XA_CARDINAL);
    if (!property || property->format != 32 || property->count < 1) return std::nullopt;
    return reinterpret_cast<const unsigned long*>(property->data.get())[0];
}

std::string text_property(Display* display, Window window, const char* name, Atom type) {
    auto property = read_property(display, window, name, type);
    if (!property || property->format != 8) return {};
    // The length comes from count, not from a terminating zero.
    return std::string(reinterpret_cast<const char*>(property->data.get()), property->count);
}

std::string window_title(Display* display, Window window) {
    // The EWMH title is UTF-8 by definition. WM_NAME may have another text type, so it is
    // requested with any type and its bytes are returned unconverted.
    auto title = text_property(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
    if (!title.empty()) return title;
    return text_property(display, window, "WM_NAME", AnyPropertyType);
}

std::string window_class(Display* display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return {};
    // The name is copied into a string before both hint strings are freed. An empty class counts
    // as missing and falls back to the instance name.
    std::string name = hint.res_class && *hint.res_class ? hint.res_class : (hint.res_name ? hint.res_name : "");
    if (hint.res_class) XFree(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    return name;
}

// _NET_WM_PID is only a process of this machine when WM_CLIENT_MACHINE
// names this machine.
unsigned local_pid(Display* display, Window window) {
    auto pid = cardinal(display, window, "_NET_WM_PID");
    // The property is read as a long, which can be wider than unsigned; a value that would be cut
    // becomes 0, the mark for unknown.
    if (!pid || *pid == 0 || *pid > UINT_MAX) return 0;
    std::string machine = text_property(display, window, "WM_CLIENT_MACHINE", AnyPropertyType);
    // Zero filled and one byte larger than the size passed on, so the name stays terminated even
    // if it is cut.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return 0;
    // A window that names no machine is taken as local.
    if (!machine.empty() && machine != host) return 0;
    return static_cast<unsigned>(*pid);
}

// A window manager that follows EWMH names a window of its own on the root
// and on that window itself; a stale name left by one that ended does not
// count.
bool ewmh_manager_running(Display* display) {
    Window root = DefaultRootWindow(display);
    auto on_root = read_property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (!on_root || on_root->format != 32 || on_root->count < 1) return false;
    Window check = reinterpret_cast<const unsigned long*>(on_root->data.get())[0];
    // If the root names window 500, window 500 must exist and name 500 too. When it is gone, the
    // read fails and the answer is false.
    auto on_check = read_property(display, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return on_check && on_check->format == 32 && on_check->count >= 1 &&
           reinterpret_cast<const unsigned long*>(on_check->data.get())[0] == check;
}

// Without a window manager the applications' windows are the root's own
// children: the shown ones that name their application, topmost first.
std::vector<Window> unmanaged_top_windows(Display* display) {
    Window root_return = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> windows;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return windows;
    // XQueryTree returns children bottom to top, so counting down gives topmost first. The
    // decrement inside the condition also handles a count of 0 without wrapping into the loop.
    for (unsigned i = count; i-- > 0;) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
        // Override-redirect windows, such as menus and tooltips, are not application windows, and
        // InputOnly windows show nothing.
        if (attributes.override_redirect || attributes.map_state != IsViewable || attributes.c_class != InputOutput) continue;
        XClassHint hint{};
        // Only the presence of WM_CLASS matters here, yet Xlib allocates both strings and they
        // must be freed.
        if (!XGetClassHint(display, children[i], &hint)) continue;
        if (hint.res_class) XFree(hint.res_class);
        if (hint.res_name) XFree(hint.res_name);
        windows.push_back(children[i]);
    }
    if (children) XFree(children);
    return windows;
}

bool hidden(Display* display, Window window) {
    auto property = read_property(display, window, "_NET_WM_STATE", XA_ATOM);
    if (!property || property->format != 32) return false;
    Atom hidden_state = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    auto* atoms = reinterpret_cast<const unsigned long*>(property->data.get());
    return std::find(atoms, atoms + property->count, hidden_state) != atoms + property->count;
}

}  // namespace

Outcome<DisplayHandle> open_display() {
    // The handler applies to the whole process, not to one display. It covers protocol errors such
    // as BadWindow, not a lost connection.
    XSetErrorHandler(ignore_x_error);
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) return Failure{codes::permission_denied, "No X display can be opened."};
    return display;
}

std::vector<ClientWindow> client_windows(Display* display) {
    Window root = DefaultRootWindow(display);
    std::vector<Window> windows;
    if (ewmh_manager_running(display)) {
        // Bottom to top; the plain client list (mapping order) when the
        // window manager keeps no stacking list.
        windows = window_list(display, root, "_NET_CLIENT_LIST_STACKING");
        if (windows.empty()) windows = window_list(display, root, "_NET_CLIENT_LIST");
        // Both lists are turned round: A, B, C becomes C, B, A, so the plain client list yields
        // the most recently mapped window first.
        std::reverse(windows.begin(), windows.end());
    } else {
        windows = unmanaged_top_windows(display);
    }

    std::vector<ClientWindow> result;
    for (Window xid : windows) {
        XWindowAttributes attributes{};
        // A window that closed after the list was read is left out.
        if (!XGetWindowAttributes(display, xid, &attributes)) continue;
        ClientWindow window;
        window.xid = xid;
        window.app_name = window_class(display, xid);
        window.title = window_title(display, xid);
        window.pid = local_pid(display, xid);
        // Being mapped is not enough, since a window manager may mark a window hidden while it
        // stays mapped.
        window.visible = attributes.map_state == IsViewable && !hidden(display, xid);
        result.push_back(std::move(window));
    }
    return result;
}

std::optional<Rectangle> window_area(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the window's own origin is translated to the root. A client at 5,30 inside a
    // borderless frame at 100,70 yields 105,100.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return std::nullopt;
    return Rectangle{x, y, attributes.width, attributes.height};
}

std::string window_id_text(Window window) { return "w-" + std::to_string(window); }

std::optional<Window> parse_window_id(const std::string& text) {
    if (text.size() < 3 || text.rfind("w-", 0) != 0) return std::nullopt;
    const char* begin = text.data() + 2;
    const char* end = text.data() + text.size();
    if (*begin < '0' || *begin > '9') return std::nullopt;
    unsigned long value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    // Parsing must consume the whole text, so "w-12x" fails, as does "w-0", because 0 is None. X
    // window numbers fit in 32 bits; larger values are refused.
    if (error != std::errc() || stop != end || value == 0 || value > 0xFFFFFFFFul) return std::nullopt;
    return static_cast<Window>(value);
}

bool window_manager_running(Display* display) { return ewmh_manager_running(display); }

std::optional<Window> active_window(Display* display) {
    if (!ewmh_manager_running(display)) {
        // The top-level window that holds the input focus.
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        Window root = DefaultRootWindow(display);
        // None and PointerRoot are special focus values, not windows, so there is no tree to climb
        // from them.
        while (focus != None && focus != PointerRoot && focus != root) {
            Window root_return = None, parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, focus, &root_return, &parent, &children, &count)) return std::nullopt;
            if (children) XFree(children);
            if (parent == root) return focus;
            // Focus often sits on a nested child. With root, A, B, C nested in that order and
            // focus on C, the climb goes through B and returns A, the root's direct child, as in
            // the unmanaged window list.
            focus = parent;
        }
        return std::nullopt;
    }
    auto property = read_property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!property || property->format != 32 || property->count < 1) return std::nullopt;
    Window window = reinterpret_cast<const unsigned long*>(property->data.get())[0];
    // The property can exist and hold None when no window is active.
    if (window == None) return std::nullopt;
    return window;
}

}  // namespace agent_desktop
