// Focus hand-off on X11: the active window comes from the window manager's
// _NET_ACTIVE_WINDOW (read afresh on every call, so a caller that waits for
// a window to become active never sees a stale answer), and windows are
// made active through libwnck, which asks the window manager as a pager
// does, the one kind of request that focus-stealing prevention honours.

#define WNCK_I_KNOW_THIS_IS_UNSTABLE
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libwnck/libwnck.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

#include "native/linux/glib_ptr.hpp"
#include "native/linux/main_context_check.hpp"
#include "native/window_focus.hpp"

namespace kova_desktop::native {
namespace {

Display* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

// One 32-bit item of a window property (XA_WINDOW or XA_CARDINAL).
std::optional<unsigned long> cardinal_property(Display* display, Window window, const char* name, Atom type) {
    Atom property = XInternAtom(display, name, False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(gdk_x11_lookup_xdisplay(display));
    int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &remaining,
                                    &data);
    gdk_x11_display_error_trap_pop_ignored(gdk_x11_lookup_xdisplay(display));
    std::optional<unsigned long> value;
    if (status == Success && data && actual == type && format == 32 && count == 1)
        value = reinterpret_cast<unsigned long*>(data)[0];
    if (data) XFree(data);
    return value;
}

std::uint64_t active_window_id(Display* display) {
    auto active = cardinal_property(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.value_or(0);
}

std::int32_t window_pid(Display* display, std::uint64_t window) {
    if (window == 0) return 0;
    auto pid = cardinal_property(display, static_cast<Window>(window), "_NET_WM_PID", XA_CARDINAL);
    return pid && *pid <= 0x7fffffff ? static_cast<std::int32_t>(*pid) : 0;
}

class WnckWindowFocus final : public WindowFocus {
public:
    FocusTarget active() override {
        linux_main::expect_main_context("The active-window query");
        FocusTarget target;
        Display* display = x_display();
        if (!display) return target;
        target.window = active_window_id(display);
        target.pid = window_pid(display, target.window);
        return target;
    }

    void restore(const FocusTarget& target) override {
        linux_main::expect_main_context("The focus restore");
        WnckScreen* screen = screen_now();
        if (!screen) return;
        WnckWindow* window =
            target.window ? wnck_handle_get_window(handle_.get(), static_cast<gulong>(target.window)) : nullptr;
        if (!window && target.pid > 0) window = topmost_window_of(screen, target.pid);
        if (!window) return;
        guint32 now = gdk_x11_get_server_time(gdk_get_default_root_window());
        // A window on another desktop or minimized is brought back as well.
        if (WnckWorkspace* workspace = wnck_window_get_workspace(window)) {
            if (workspace != wnck_screen_get_active_workspace(screen)) wnck_workspace_activate(workspace, now);
        }
        wnck_window_activate_transient(window, now);
    }

    bool is_active(const FocusTarget& target) override {
        linux_main::expect_main_context("The active-window check");
        Display* display = x_display();
        if (!display) return false;
        auto active = active_window_id(display);
        if (active == 0) return false;
        if (target.window != 0) return active == target.window;
        return target.pid > 0 && window_pid(display, active) == target.pid;
    }

private:
    // libwnck's view of the screen, brought up to date with what the window
    // manager has announced so far.
    WnckScreen* screen_now() {
        if (!x_display()) return nullptr;
        // Made on first use: GTK has opened the display by then. Requests
        // from a pager are what window managers let through their
        // focus-stealing prevention.
        if (!handle_) handle_.reset(wnck_handle_new(WNCK_CLIENT_TYPE_PAGER));
        WnckScreen* screen = wnck_handle_get_default_screen(handle_.get());
        if (screen) wnck_screen_force_update(screen);
        return screen;
    }

    // The highest window in the stacking order that belongs to the process.
    static WnckWindow* topmost_window_of(WnckScreen* screen, std::int32_t pid) {
        WnckWindow* found = nullptr;
        for (GList* item = wnck_screen_get_windows_stacked(screen); item; item = item->next) {
            auto* window = WNCK_WINDOW(item->data);
            if (wnck_window_get_pid(window) == pid && !wnck_window_is_skip_tasklist(window)) found = window;
        }
        return found;
    }

    glib::GObjectPtr<WnckHandle> handle_;
};

}  // namespace

std::unique_ptr<WindowFocus> make_linux_window_focus() { return std::make_unique<WnckWindowFocus>(); }

}  // namespace kova_desktop::native
