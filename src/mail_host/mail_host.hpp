#pragma once
// The commands waiting for the workspace's mail page: compose requests from
// opened mail links (and, later, clicked notifications). The queue outlives
// web views and page loads; the page takes what waits once it says it is
// ready.

#include <deque>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova_desktop {
class App;
}

namespace kova_desktop::mail_host {

// Managed state.
class MailCommandQueue {
public:
    // A page that is not ready yet must not lose the newest commands: the
    // oldest ones give way.
    static constexpr std::size_t kCapacity = 8;

    // Queues one command; anything but a JSON object is dropped.
    void post(const nlohmann::json& command);
    // Every queued command, oldest first; the queue is empty afterwards.
    std::vector<nlohmann::json> take();

private:
    std::mutex mutex_;
    std::deque<nlohmann::json> commands_;
};

// Hands one command to the mail host; dropped when the host is absent.
void post_mail_host_message(App& app, const nlohmann::json& command);

}  // namespace kova_desktop::mail_host
