/*
 * Serves waiters by ticket number and keeps the callbacks that run when the session changes.
 * FairLock gives each caller the next ticket and admits the one serving_ names; unlock, reached
 * through a Guard, moves serving_ on. The callbacks sit behind hooks_mutex_ and are copied out
 * first, so they run with that lock released.
 */
#include "connection/session_memory.hpp"

#include <algorithm>

namespace kova_desktop::connection {

FairLock::Guard FairLock::lock() {
    std::unique_lock lock(mutex_);
    std::uint64_t ticket = next_ticket_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
    return Guard(this);
}

std::optional<FairLock::Guard> FairLock::lock_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    std::uint64_t ticket = next_ticket_++;
    if (turn_.wait_until(lock, deadline, [&] { return serving_ == ticket; })) return Guard(this);
    if (serving_ == ticket) return Guard(this);
    // Leave the line: when our turn comes it is passed on at once.
    abandoned_.push_back(ticket);
    return std::nullopt;
}

void FairLock::unlock() {
    {
        std::lock_guard lock(mutex_);
        ++serving_;
        // Tickets given up in a row are skipped together: with 4 released and 5 and 6 abandoned,
        // serving_ ends at 7. Otherwise the line would stop at a ticket nobody waits for.
        while (true) {
            auto it = std::find(abandoned_.begin(), abandoned_.end(), serving_);
            if (it == abandoned_.end()) break;
            abandoned_.erase(it);
            ++serving_;
        }
    }
    // Each waiter checks for its own ticket, so waking just one could wake the wrong one.
    turn_.notify_all();
}

void SessionMemory::set_workspace_reply_stopper(std::function<void()> stop) {
    std::lock_guard lock(hooks_mutex_);
    stop_replies_ = std::move(stop);
}

void SessionMemory::stop_workspace_replies() {
    std::function<void()> stop;
    {
        std::lock_guard lock(hooks_mutex_);
        stop = stop_replies_;
    }
    if (stop) stop();
}

std::uint64_t SessionMemory::on_session_changed(std::function<void()> listener) {
    std::lock_guard lock(hooks_mutex_);
    std::uint64_t id = next_listener_++;
    change_listeners_.emplace_back(id, std::move(listener));
    return id;
}

void SessionMemory::forget_session_listener(std::uint64_t id) {
    std::lock_guard lock(hooks_mutex_);
    std::erase_if(change_listeners_, [id](const auto& entry) { return entry.first == id; });
}

void SessionMemory::notify_session_changed() {
    // A listener may add or remove listeners while it runs; one removed after this copy is still
    // called this time.
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(hooks_mutex_);
        for (const auto& entry : change_listeners_) listeners.push_back(entry.second);
    }
    for (auto& listener : listeners) listener();
}

}  // namespace kova_desktop::connection
