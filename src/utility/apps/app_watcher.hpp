#pragma once
// Keeps the application catalogue fresh: while the launcher is switched on,
// a scan every 60 seconds (the first one at once); while it is off, a look at
// the switch every second. Scans run on the blocking pool; the waits are
// timers, so nothing holds a thread between scans.

#include <memory>

namespace kova_desktop {
class App;
}

namespace kova_desktop::utility {

class ApplicationWatcher {
public:
    explicit ApplicationWatcher(App& app);
    // Stops the timers and waits for a running scan.
    ~ApplicationWatcher();
    ApplicationWatcher(const ApplicationWatcher&) = delete;
    ApplicationWatcher& operator=(const ApplicationWatcher&) = delete;

    // Begins watching: the first check runs now, on the blocking pool.
    void start();

private:
    struct Loop;
    std::shared_ptr<Loop> loop_;
};

}  // namespace kova_desktop::utility
