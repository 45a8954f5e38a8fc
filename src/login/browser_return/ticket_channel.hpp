#pragma once
// The ticket channel between the browser return server and the polls: room
// for one ticket; the server offers without waiting, polls wait with a time
// limit, and each ticket goes to exactly one poll.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace kova_desktop::login::browser_return {

class TicketChannel {
public:
    // False when a ticket is already waiting or the channel is closed.
    bool offer(std::string ticket);
    // The sending end is gone: waiting and later receivers get nothing once
    // the channel is empty.
    void close();
    // The next ticket, or nothing when `limit` passes or the channel is
    // closed and empty. A ticket not taken stays for the next receiver.
    std::optional<std::string> receive_for(std::chrono::milliseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> ticket_;
    bool closed_ = false;
};

}  // namespace kova_desktop::login::browser_return
