// Desktop notifications through libnotify. A notification stays referenced
// until the desktop closes it, so that a withdraw can close it and a click on
// it can still be reported.

#include <libnotify/notify.h>

#include <map>

#include "native/desktop_notifications.hpp"
#include "native/linux/glib_ptr.hpp"

namespace kova_desktop::native {
namespace {

using glib::GObjectPtr;

class LibnotifyNotifications final : public DesktopNotifications {
public:
    explicit LibnotifyNotifications(std::string application_id) : application_id_(std::move(application_id)) {}
    // Only the handlers are removed, since they hold a plain pointer to this object. The
    // notifications are not closed on the desktop.
    ~LibnotifyNotifications() override {
        for (auto& [id, shown] : shown_) g_signal_handlers_disconnect_by_data(shown.get(), this);
    }

    bool post(const DesktopNotification& notification) override {
        if (!ready()) return false;
        // An id has at most one notification in `shown_`, so posting the same id again replaces
        // the earlier one.
        close(notification.id);
        // Notifications here have a summary and a body: the subtitle leads the body.
        std::string body = notification.subtitle;
        // The line break is added only between two non-empty parts: "Lunch" and "At noon?" give
        // two lines, while an empty subtitle leaves just "At noon?".
        if (!notification.body.empty()) body += (body.empty() ? "" : "\n") + notification.body;
        GObjectPtr<NotifyNotification> shown(notify_notification_new(notification.title.c_str(), body.c_str(), nullptr));
        notify_notification_set_category(shown.get(), "email.arrived");
        notify_notification_set_hint_string(shown.get(), "desktop-entry", application_id_.c_str());
        if (!notification.thread.empty())
            notify_notification_set_hint_string(shown.get(), "x-kova-thread", notification.thread.c_str());
        // The callbacks receive only the notification object, so it carries its own copy of the
        // id, freed together with it.
        g_object_set_data_full(G_OBJECT(shown.get()), "kova-id", g_strdup(notification.id.c_str()), g_free);
        // "default" is the action that the desktop invokes when the notification itself is
        // clicked.
        notify_notification_add_action(shown.get(), "default", "Open", &LibnotifyNotifications::on_action, this, nullptr);
        g_signal_connect(shown.get(), "closed", G_CALLBACK(&LibnotifyNotifications::on_closed), this);
        GError* error = nullptr;
        if (!notify_notification_show(shown.get(), &error)) {
            if (error) g_error_free(error);
            // A notification that could not be shown never enters `shown_`; its reference is
            // dropped on return.
            g_signal_handlers_disconnect_by_data(shown.get(), this);
            return false;
        }
        shown_[notification.id] = std::move(shown);
        return true;
    }

    void withdraw(const std::vector<std::string>& ids) override {
        for (const auto& id : ids) close(id);
    }

    void withdraw_all() override {
        while (!shown_.empty()) close(shown_.begin()->first);
    }

    bool available() override { return ready(); }

    void on_clicked(std::function<void(const std::string&)> handler) override { clicked_ = std::move(handler); }

private:
    // Initialises libnotify on first use and tries again on later calls if that failed.
    bool ready() {
        if (!notify_is_initted()) notify_init(application_id_.c_str());
        return notify_is_initted();
    }

    // `id` may refer to the map's own key, as it does from `withdraw_all`, so it must not be read
    // after the erase.
    void close(const std::string& id) {
        auto found = shown_.find(id);
        if (found == shown_.end()) return;
        auto shown = std::move(found->second);
        shown_.erase(found);
        // Disconnected before closing, so that our own close does not come back through
        // `on_closed`.
        g_signal_handlers_disconnect_by_data(shown.get(), this);
        notify_notification_close(shown.get(), nullptr);
    }

    static void on_action(NotifyNotification* shown, char*, gpointer data) {
        auto* self = static_cast<LibnotifyNotifications*>(data);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(shown), "kova-id"));
        // The handler receives a string made from `id`, so it stays valid even if the handler
        // withdraws this notification.
        if (id && self->clicked_) self->clicked_(id);
    }

    static void on_closed(NotifyNotification* shown, gpointer data) {
        auto* self = static_cast<LibnotifyNotifications*>(data);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(shown), "kova-id"));
        if (!id) return;
        auto found = self->shown_.find(id);
        // The entry may be gone or belong to a newer notification with the same id, so the object
        // itself is compared before anything is removed.
        if (found == self->shown_.end() || found->second.get() != shown) return;
        g_signal_handlers_disconnect_by_data(shown, self);
        // Released after this emission ends.
        g_idle_add([](gpointer object) -> gboolean {
            g_object_unref(object);
            return G_SOURCE_REMOVE;
        }, found->second.release());
        // The idle callback owns the reference now and the entry holds null, so this erase
        // releases nothing.
        self->shown_.erase(found);
    }

    std::string application_id_;
    std::map<std::string, GObjectPtr<NotifyNotification>> shown_;
    std::function<void(const std::string&)> clicked_;
};

}  // namespace

std::unique_ptr<DesktopNotifications> make_libnotify_notifications(const std::string& application_id) {
    return std::make_unique<LibnotifyNotifications>(application_id);
}

}  // namespace kova_desktop::native
