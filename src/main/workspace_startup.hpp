#pragma once
// The launch start-up phase of the workspace window: the start decision opens
// the window and waits (as a task) for the page's first answer, which the
// workspace web view's handlers hand over through `take`.

#include <mutex>

#include "runtime/deadline.hpp"

namespace kova_desktop {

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
    // The page could not load: a waiting start-up gets no answer, at once,
    // instead of waiting out its limit. Answers like `take`.
    bool give_up();
    // The start decision: a new Waiting phase; an older channel is closed.
    // The answer is the page's first answer, or nothing when the start-up
    // was settled or replaced unanswered.
    runtime::Pending<bool> begin();

private:
    mutable std::mutex mutex_;
    StartupPhase phase_ = StartupPhase::idle;
    runtime::OneShot<bool>::Sender sender_;
};

}  // namespace kova_desktop
