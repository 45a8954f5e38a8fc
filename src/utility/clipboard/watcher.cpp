#include "utility/clipboard/watcher.hpp"

#include <chrono>
#include <mutex>

#include "main/app.hpp"
#include "utility/caffeinate/caffeinate_state.hpp"
#include "utility/caffeinate/caffeinate_tray.hpp"
#include "utility/clipboard/capture_store.hpp"
#include "utility/clipboard/clipboard_state.hpp"
#include "utility/clipboard/pasteboard_reader.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {

// Steps run on the main thread: at start, on every reported owner change,
// on a wake after a settings change and, only while something has no report
// of its own, on a timer. The watcher outlives the state only as the target
// of callbacks that find it stopped.
class ClipboardWatcher : public std::enable_shared_from_this<ClipboardWatcher> {
public:
    explicit ClipboardWatcher(App& app) : app_(app) {}

    void start(native::ClipboardAccess& access) {
        reported_ = access.watch_changes([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->step_soon();
        });
        // The first step takes the baseline: what is on the clipboard now is never captured.
        step_soon();
    }

    void stop(native::ClipboardAccess& access) {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            armed_ = false;
            timer_.cancel();
        }
        access.watch_changes({});
    }

    // The step is not waited for: a slow main thread delays steps, it never
    // piles up timers.
    void step_soon() {
        if (stopped()) return;
        app_.runtime().main().post([self = shared_from_this()] {
            if (self->stopped()) return;
            clipboard_tick(self->app_);
            self->arm_if_needed();
        });
    }

    bool timer_armed() {
        std::lock_guard lock(mutex_);
        return armed_;
    }

private:
    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    // Main thread, after each step.
    void arm_if_needed() {
        const bool needed = !reported_ || timed_caffeinate_runs();
        std::lock_guard lock(mutex_);
        if (stopped_ || armed_ || !needed) return;
        armed_ = true;
        timer_ = app_.runtime().tasks().after(pause(), [self = shared_from_this()] { self->on_timer(); });
    }

    void on_timer() {
        {
            std::lock_guard lock(mutex_);
            armed_ = false;
            if (stopped_) return;
        }
        step_soon();
    }

    // A timed session ends, and its status item counts down, with no event to tell.
    bool timed_caffeinate_runs() const {
        auto* state = app_.state<UtilityState>();
        if (!state) return false;
        auto locked = state->caffeinate.lock();
        return locked && (*locked)->session.kind == CaffeinateSession::Kind::until;
    }

    // Chosen from the flags as they are when the timer is armed.
    std::chrono::milliseconds pause() const {
        auto* state = app_.state<UtilityState>();
        if (!state || !state->launcher_enabled.load(std::memory_order_relaxed)) return std::chrono::milliseconds(2000);
        if (state->capture_paused.load(std::memory_order_relaxed)) return std::chrono::milliseconds(750);
        return std::chrono::milliseconds(250);
    }

    App& app_;
    bool reported_ = false;  // main thread
    std::mutex mutex_;
    bool stopped_ = false;
    bool armed_ = false;
    runtime::TimerHandle timer_;
};

namespace {

// A service for a process without a window system.
class NoClipboard final : public native::ClipboardAccess {
public:
    std::int64_t change_count() override { return 0; }
    bool watch_changes(std::function<void()>) override { return false; }
    void read_offer(std::function<void(native::ClipboardOffer)> done) override { done({}); }
    void read_text(std::size_t, std::function<void(native::ClipboardData)> done) override { done({}); }
    void read(const std::string&, std::size_t, std::function<void(native::ClipboardData)> done) override { done({}); }
    Result<std::int64_t> write(const std::string&, bool) override { return Error("Could not write the clipboard"); }
    bool can_send_keys() override { return false; }
    bool send_paste_keys() override { return false; }
};

}  // namespace

ClipboardState::ClipboardState(std::shared_ptr<native::ClipboardAccess> access)
    : access_(access ? std::move(access) : std::make_shared<NoClipboard>()) {}

ClipboardState::~ClipboardState() {
    if (watcher_) watcher_->stop(*access_);
}

void ClipboardState::start_watcher(App& app) {
    if (watcher_) return;
    watcher_ = std::make_shared<ClipboardWatcher>(app);
    watcher_->start(*access_);
}

void ClipboardState::wake_watcher() {
    if (watcher_) watcher_->step_soon();
}

bool ClipboardState::watcher_timer_armed() const { return watcher_ && watcher_->timer_armed(); }

void wake_clipboard_watcher(App& app) {
    if (auto* clipboard = app.state<ClipboardState>()) clipboard->wake_watcher();
}

void clipboard_tick(App& app) {
    auto* state = app.state<UtilityState>();
    auto* clipboard = app.state<ClipboardState>();
    if (!state || !clipboard) return;
    // Also ends a timed Caffeinate session on time: the desktop's hold has
    // no end of its own.
    refresh_caffeinate_tray(app);
    if (!state->launcher_enabled.load(std::memory_order_relaxed)) return;
    const auto& access = clipboard->access();
    if (state->capture_paused.load(std::memory_order_relaxed)) {
        // Followed, never read: what is copied during a pause is never
        // captured later.
        state->last_change_count.store(access->change_count(), std::memory_order_relaxed);
        return;
    }
    if (clipboard->reading) return;

    std::int64_t last = state->last_change_count.load(std::memory_order_relaxed);
    clipboard->reading = true;
    const bool started = read_pasteboard(access, last, [&app](std::optional<PasteboardSnapshot> snapshot) {
        auto* clipboard = app.state<ClipboardState>();
        auto* state = app.state<UtilityState>();
        if (!clipboard || !state) return;
        clipboard->reading = false;
        // A change reported while this read was under way found the watcher
        // busy; it is looked at now.
        if (clipboard->access()->change_count() != state->last_change_count.load(std::memory_order_relaxed))
            clipboard->wake_watcher();
        if (!snapshot || state->capture_paused.load(std::memory_order_relaxed)) return;
        app.runtime().blocking().spawn(
            [&app, snapshot = std::move(*snapshot)]() mutable { store_captured_clipboard(app, std::move(snapshot)); });
    });
    if (!started) clipboard->reading = false;
    state->last_change_count.store(last, std::memory_order_relaxed);
}

}  // namespace kova_desktop::utility
