#pragma once
// Notifications on the desktop: shown at once, withdrawn by id, and the
// user's click on one reported back by its id. Called on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kova_desktop::native {

struct DesktopNotification {
    std::string id;  // replaces a notification of the same id still shown
    std::string title;
    std::string subtitle;
    std::string body;
    std::string thread;  // groups notifications of one conversation
};

class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    // False when the desktop's notification service did not take it.
    virtual bool post(const DesktopNotification& notification) = 0;
    virtual void withdraw(const std::vector<std::string>& ids) = 0;
    virtual void withdraw_all() = 0;
    // Whether a notification service answers on this desktop.
    virtual bool available() = 0;
    // Called with a notification's id when the user clicks it.
    virtual void on_clicked(std::function<void(const std::string& id)> handler) = 0;
};

// The freedesktop notification service, through libnotify.
std::unique_ptr<DesktopNotifications> make_libnotify_notifications(const std::string& application_id);

}  // namespace kova_desktop::native
