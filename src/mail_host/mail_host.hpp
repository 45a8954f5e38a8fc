#pragma once
// The mail host: what the workspace's mail page may ask of this desktop
// (the badge, notifications, the default mail application) and the commands
// waiting for the page (compose requests from opened mail links, messages
// whose notification was clicked). The queue outlives web views and page
// loads; the page takes what waits once it says it is ready.

#include <deque>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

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

// Installs the page script and its handler on the workspace window (main
// thread), and routes clicked notifications back to the page.
Status install_mail_host(App& app);

// Queues one command and wakes the page; dropped when the queue is absent.
void post_mail_host_message(App& app, const nlohmann::json& command);

// The mail view shows or not: the New Message item's shortcut follows.
void mail_view_showing(App& app, bool showing);

// The workspace window is gone: no badge, no New Message shortcut.
void mail_host_closed(App& app);
// The page went back to sign-in: as closed, and every notification withdrawn.
void mail_host_clear(App& app);

}  // namespace kova_desktop::mail_host
