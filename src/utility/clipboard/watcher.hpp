#pragma once
// The clipboard watcher: a loop that wakes every 2 s while the launcher is
// off, every 750 ms while capture is paused and every 250 ms while it is on,
// and posts one tick to the main thread each time. The idle cost of a tick
// is one look at the change counter.

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

// One step of the watcher, on the main thread: follows the change counter
// and, with capture on, reads a new copy and hands it to the store step on
// the blocking pool.
void clipboard_tick(App& app);

}  // namespace kova_desktop::utility
