#pragma once
// The clipboard watcher. The window system reports every change of the
// clipboard's owner, and each report runs one step on the main thread, so
// an idle program wakes no thread for the clipboard. A timer remains only
// where nothing reports a change: a clipboard without owner-change reports
// is looked at every 2 s while the launcher is off, every 750 ms while
// capture is paused and every 250 ms while it is on, and a timed Caffeinate
// session has its status item brought up to date at the same pace.

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

// One step of the watcher, on the main thread: follows the change counter
// and, with capture on, reads a new copy and hands it to the store step on
// the blocking pool. Also brings the Caffeinate status item in line.
void clipboard_tick(App& app);

// Runs a step soon, on the main thread: a setting the watcher depends on
// (the launcher, the pause, a Caffeinate session) has changed.
void wake_clipboard_watcher(App& app);

}  // namespace kova_desktop::utility
