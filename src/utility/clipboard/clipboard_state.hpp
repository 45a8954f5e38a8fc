#pragma once
// The launcher's use of the system clipboard: the platform's clipboard
// service and the watcher that fills the history from it. The service is
// used on the main thread only; other threads post a step there.

#include <memory>

#include "native/clipboard_access.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

class ClipboardWatcher;

class ClipboardState {
public:
    // Without a service (no window system) the clipboard offers nothing and
    // refuses writes.
    explicit ClipboardState(std::shared_ptr<native::ClipboardAccess> access);
    // Stops the watcher: nothing it scheduled touches the application after.
    ~ClipboardState();
    ClipboardState(const ClipboardState&) = delete;
    ClipboardState& operator=(const ClipboardState&) = delete;

    const std::shared_ptr<native::ClipboardAccess>& access() const { return access_; }

    // Starts the watcher: one step at once, then one for every change the
    // service reports, and a timer only while something has no report. It
    // runs until the state goes.
    void start_watcher(App& app);
    // Runs a step soon (a no-op before the watcher starts).
    void wake_watcher();
    // Whether the watcher's timer is armed: false whenever every change it
    // follows is reported to it.
    bool watcher_timer_armed() const;

    // Main thread: a read of another application's contents is under way
    // (the next tick leaves the clipboard alone until it ends).
    bool reading = false;

private:
    std::shared_ptr<native::ClipboardAccess> access_;
    std::shared_ptr<ClipboardWatcher> watcher_;
};

}  // namespace kova_desktop::utility
