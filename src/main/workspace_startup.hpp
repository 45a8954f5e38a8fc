#pragma once
// The launch start-up phase of the workspace window: the start decision opens
// the window and waits (as a task) for the page's first answer, which the
// workspace web view's handlers hand over through `take`.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace kova_desktop {

// A one-shot channel of one boolean. Closing it unanswered wakes the waiter
// with no value.
class StartupAnswer {
public:
    void send(bool value);
    void close();
    // The value, or nothing when the channel was closed or the time ran out.
    std::optional<bool> wait_for(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<bool> value_;
    bool closed_ = false;
};

enum class StartupPhase { waiting, answered, idle, dismissed };

class WorkspaceStartup {
public:
    WorkspaceStartup() = default;

    StartupPhase phase() const;

    // Any phase → Idle; a waiting channel is closed unanswered.
    void settle();
    // Ends a pending start-up: Idle when the window is kept, else Dismissed.
    // Answers whether a start-up was pending.
    bool finish(bool kept);
    // The page's first answer (true: it needs sign-in). Answers whether the
    // caller must leave the window to the start-up.
    bool take(bool needs_sign_in);
    // The start decision: a new Waiting phase; an older channel is closed.
    std::shared_ptr<StartupAnswer> begin();

private:
    mutable std::mutex mutex_;
    StartupPhase phase_ = StartupPhase::idle;
    std::shared_ptr<StartupAnswer> sender_;
};

}  // namespace kova_desktop
