/*
 * Hands one ticket from the server to a waiting poll: a mutex guards the slot and the closed flag,
 * and the condition variable wakes waiters when either changes.
 */
#include "login/browser_return/ticket_channel.hpp"

namespace kova_desktop::login::browser_return {

bool TicketChannel::offer(std::string ticket) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || ticket_) return false;
        ticket_ = std::move(ticket);
    }
    changed_.notify_all();
    return true;
}

void TicketChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

std::optional<std::string> TicketChannel::receive_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return ticket_.has_value() || closed_; });
    std::optional<std::string> out;
    // Empties the slot under the lock, so no other receiver gets the same ticket. One offered
    // before close() is still delivered.
    out.swap(ticket_);
    return out;
}

}  // namespace kova_desktop::login::browser_return
