#include "utility/apps/app_watcher.hpp"

#include <chrono>
#include <mutex>

#include "main/app.hpp"
#include "utility/apps/catalogue.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {

using namespace std::chrono_literals;

struct ApplicationWatcher::Loop : std::enable_shared_from_this<ApplicationWatcher::Loop> {
    explicit Loop(App& app) : app(app) {}

    App& app;
    // Held while a check or a scan uses the application, so that stopping
    // waits for it and no check starts afterwards.
    std::mutex running;
    bool stopped = false;
    runtime::TimerHandle timer;

    void check_now() {
        app.runtime().blocking().spawn([self = shared_from_this()] { self->check(); });
    }

    void check() {
        std::lock_guard lock(running);
        if (stopped) return;
        auto* state = app.state<UtilityState>();
        auto* catalogue = app.state<ApplicationCatalogue>();
        if (!state || !catalogue) return;
        if (!state->launcher_enabled.load(std::memory_order_relaxed)) return schedule(1s);
        // Windows reload the list only when a scan found a difference.
        if (replace_catalogue(*catalogue, scan_applications(*catalogue, app.events())))
            app.events().emit_all("utility-apps-changed", Json(nullptr));
        schedule(60s);
    }

    void schedule(std::chrono::milliseconds delay) {
        timer = app.runtime().tasks().after(delay, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->check_now();
        });
    }

    void stop() {
        std::lock_guard lock(running);
        stopped = true;
        timer.cancel();
    }
};

ApplicationWatcher::ApplicationWatcher(App& app) : loop_(std::make_shared<Loop>(app)) {}

ApplicationWatcher::~ApplicationWatcher() { loop_->stop(); }

void ApplicationWatcher::start() { loop_->check_now(); }

}  // namespace kova_desktop::utility
