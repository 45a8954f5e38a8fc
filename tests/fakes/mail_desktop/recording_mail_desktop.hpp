#pragma once
// The desktop services of the mail host for unit tests: notifications and
// badge counts are recorded, a click is played by the test, and the mail
// handler answers as scripted.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "native/desktop_notifications.hpp"
#include "native/launcher_badge.hpp"
#include "native/mail_handler.hpp"

namespace kova_desktop::testing {

class RecordingNotifications final : public native::DesktopNotifications {
public:
    bool accepts = true;
    std::vector<native::DesktopNotification> posted;
    std::vector<std::string> withdrawn;
    int withdrawn_all = 0;

    bool post(const native::DesktopNotification& notification) override {
        if (accepts) posted.push_back(notification);
        return accepts;
    }
    void withdraw(const std::vector<std::string>& ids) override {
        withdrawn.insert(withdrawn.end(), ids.begin(), ids.end());
    }
    void withdraw_all() override { ++withdrawn_all; }
    bool available() override { return true; }
    void on_clicked(std::function<void(const std::string&)> handler) override { clicked_ = std::move(handler); }
    // The user clicks the notification `id`.
    void click(const std::string& id) {
        if (clicked_) clicked_(id);
    }

private:
    std::function<void(const std::string&)> clicked_;
};

class RecordingBadge final : public native::LauncherBadge {
public:
    std::vector<std::int64_t> counts;
    void set_count(std::int64_t count) override { counts.push_back(count); }
};

class ScriptedMailHandler final : public native::MailHandler {
public:
    bool is_installed = false;
    bool is_default_handler = false;
    std::string name;
    int made_default = 0;

    bool installed() override { return is_installed; }
    bool is_default() override { return is_default_handler; }
    std::string current_name() override { return name; }
    bool make_default() override {
        ++made_default;
        is_default_handler = is_installed;
        return is_installed;
    }
};

}  // namespace kova_desktop::testing
