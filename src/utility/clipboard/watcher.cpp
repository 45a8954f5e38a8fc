#include "utility/clipboard/watcher.hpp"

#include <chrono>
#include <mutex>

#include "main/app.hpp"
#include "utility/caffeinate/caffeinate_tray.hpp"
#include "utility/clipboard/capture_store.hpp"
#include "utility/clipboard/clipboard_state.hpp"
#include "utility/clipboard/pasteboard_reader.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {

// The loop sleeps on the task pool's timers and posts each tick. It outlives
// the state only as the target of callbacks that find it stopped.
class ClipboardWatchLoop : public std::enable_shared_from_this<ClipboardWatchLoop> {
public:
    explicit ClipboardWatchLoop(App& app) : app_(app) {}

    void schedule() {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        timer_ = app_.runtime().tasks().after(pause(), [self = shared_from_this()] { self->wake(); });
    }

    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        timer_.cancel();
    }

    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    App& app() { return app_; }

private:
    // Chosen from the flags as they are before each sleep.
    std::chrono::milliseconds pause() const {
        auto* state = app_.state<UtilityState>();
        if (!state || !state->launcher_enabled.load(std::memory_order_relaxed)) return std::chrono::milliseconds(2000);
        if (state->capture_paused.load(std::memory_order_relaxed)) return std::chrono::milliseconds(750);
        return std::chrono::milliseconds(250);
    }

    void wake() {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            // The tick is not waited for: a slow main thread delays ticks,
            // it never piles up sleeping loops.
            app_.runtime().main().post([self = shared_from_this()] {
                if (!self->stopped()) clipboard_tick(self->app());
            });
        }
        schedule();
    }

    App& app_;
    std::mutex mutex_;
    bool stopped_ = false;
    runtime::TimerHandle timer_;
};

namespace {

// A service for a process without a window system.
class NoClipboard final : public native::ClipboardAccess {
public:
    std::int64_t change_count() override { return 0; }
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
    if (loop_) loop_->stop();
}

void ClipboardState::start_watcher(App& app) {
    if (loop_) return;
    loop_ = std::make_shared<ClipboardWatchLoop>(app);
    loop_->schedule();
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
        if (!snapshot || state->capture_paused.load(std::memory_order_relaxed)) return;
        app.runtime().blocking().spawn(
            [&app, snapshot = std::move(*snapshot)]() mutable { store_captured_clipboard(app, std::move(snapshot)); });
    });
    if (!started) clipboard->reading = false;
    state->last_change_count.store(last, std::memory_order_relaxed);
}

}  // namespace kova_desktop::utility
