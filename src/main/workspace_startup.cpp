/*
 * Keeps the start-up phase and the sending half of a one-shot channel in step under one mutex, so
 * that only one caller can end a given wait. `begin` opens the channel and enters waiting; the
 * first of `take`, `give_up`, `finish` or `settle` then uses up or drops the sender and leaves
 * that phase.
 */
#include "main/workspace_startup.hpp"

namespace kova_desktop {

StartupPhase WorkspaceStartup::phase() const {
    std::lock_guard lock(mutex_);
    return phase_;
}

void WorkspaceStartup::settle() {
    std::lock_guard lock(mutex_);
    sender_ = {};  // closes a waiting channel unanswered
    phase_ = StartupPhase::idle;
}

// Answered still counts as pending: the page has replied, but whether the window stays is decided
// only here.
bool WorkspaceStartup::finish(bool kept) {
    std::lock_guard lock(mutex_);
    if (phase_ != StartupPhase::waiting && phase_ != StartupPhase::answered) return false;
    sender_ = {};  // closes a waiting channel unanswered
    phase_ = kept ? StartupPhase::idle : StartupPhase::dismissed;
    return true;
}

bool WorkspaceStartup::take(bool needs_sign_in) {
    std::lock_guard lock(mutex_);
    switch (phase_) {
        case StartupPhase::waiting:
            sender_.send(needs_sign_in);
            phase_ = StartupPhase::answered;
            return true;
        // A later answer is not sent, as the channel is already used up or closed; true still
        // keeps the caller off the window.
        case StartupPhase::answered:
        case StartupPhase::dismissed:
            return true;
        case StartupPhase::idle:
            return false;
    }
    return false;
}

bool WorkspaceStartup::give_up() {
    std::lock_guard lock(mutex_);
    switch (phase_) {
        case StartupPhase::waiting:
            sender_ = {};  // closes the channel unanswered
            // Answered although nothing was sent, so a later `take` does not send and still
            // returns true.
            phase_ = StartupPhase::answered;
            return true;
        case StartupPhase::answered:
        case StartupPhase::dismissed:
            return true;
        case StartupPhase::idle:
            return false;
    }
    return false;
}

runtime::Pending<bool> WorkspaceStartup::begin() {
    std::lock_guard lock(mutex_);
    auto [sender, receiver] = runtime::OneShot<bool>::make();
    sender_ = std::move(sender);  // an older channel closes unanswered
    phase_ = StartupPhase::waiting;
    return runtime::Pending<bool>(std::move(receiver));
}

}  // namespace kova_desktop
