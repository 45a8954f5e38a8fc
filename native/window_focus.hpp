#pragma once
// Focus hand-off between another application and ours: before one of our
// windows takes focus we remember which window of which application was
// active, and when the launcher hides we make that window active again.
// A paste into that application waits until `is_active` says it has focus.
//
// Call from the main thread (the Linux implementation reads the window
// manager's state through the GTK display).

#include <cstdint>
#include <memory>

namespace kova_desktop::native {

// The remembered focus of another application.
struct FocusTarget {
    // Its top-level window as the window system names it (an X11 window id);
    // 0 when only the application is known.
    std::uint64_t window = 0;
    std::int32_t pid = 0;
    // Its focused control where the implementation can tell one apart;
    // opaque to everyone else, released when the last copy goes.
    std::shared_ptr<const void> element;
};

class WindowFocus {
public:
    virtual ~WindowFocus() = default;

    // The active window now, with its application's process id and focused
    // control: window 0 when no window is active; pid 0 when the window does
    // not tell its process (an X11 client may leave _NET_WM_PID unset).
    // Our own windows answer this process's id.
    virtual FocusTarget active() = 0;
    // Makes the remembered window active again, else a window of that
    // application, and focuses the remembered control. Failures are ignored:
    // the window may be gone.
    virtual void restore(const FocusTarget& target) = 0;
    // Whether the target's window (or, without one, a window of its
    // application) is the active window now.
    virtual bool is_active(const FocusTarget& target) = 0;
};

// libwnck (EWMH). Without an X11 display no window is ever active.
// The focused control is not tracked separately: an X11 toolkit gives the
// focus back to the control that had it when its window is activated.
std::unique_ptr<WindowFocus> make_linux_window_focus();

}  // namespace kova_desktop::native
