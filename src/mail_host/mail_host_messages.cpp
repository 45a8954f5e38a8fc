/*
 * Turns one parsed request from the mail page into an action on the platform and a JSON answer,
 * chosen by its type. Platform services may be absent, so they are tested before use.
 * Notifications and the default application also need an installed mail handler, while the badge,
 * the shortcut and the command queue work without one. An unknown type gives no answer at all,
 * which differs from an answer of false.
 */
#include "mail_host/mail_host_messages.hpp"

#include "mail_host/mail_host.hpp"
#include "mail_host/mail_host_request.hpp"
#include "main/app.hpp"
#include "main/presentation.hpp"

namespace kova_desktop::mail_host {
namespace {

using nlohmann::json;

// A true result also means the handler pointer is set, so callers may dereference it without
// another test.
bool installed(App& app) {
    auto& handler = app.platform().mail_handler;
    return handler && handler->installed();
}

// Taking empties the queue, so each command is handed over once. Without a queue the answer still
// has an array, here an empty one.
json commands(App& app) {
    json list = json::array();
    if (auto* queue = app.state<MailCommandQueue>())
        for (auto& command : queue->take()) list.push_back(std::move(command));
    return json{{"commands", std::move(list)}};
}

json notify(App& app, const json& request) {
    native::DesktopNotification notification = requested_notification(request);
    auto& notifications = app.platform().notifications;
    // The answer tells three cases apart: false when the request is not attempted, 1 when the
    // notification was posted and 0 when posting failed.
    if (!installed(app) || notification.id.empty() || !notifications) return false;
    return notifications->post(notification) ? 1 : 0;
}

json withdraw(App& app, const json& request) {
    const std::vector<std::string> ids = withdrawn_ids(request);
    auto& notifications = app.platform().notifications;
    if (installed(app) && !ids.empty() && notifications) notifications->withdraw(ids);
    // True even if there was nothing to withdraw.
    return true;
}

}  // namespace

json mail_host_status(App& app) {
    if (!installed(app)) return json{{"defaultMailApp", "unavailable"}, {"notifications", "unavailable"}};
    auto& handler = *app.platform().mail_handler;
    auto& notifications = app.platform().notifications;
    return json{{"defaultMailApp", handler.is_default() ? "yes" : "no"},
                {"currentMailApp", handler.current_name()},
                {"notifications", notifications && notifications->available() ? "granted" : "denied"}};
}

std::optional<json> answer_mail_host_message(App& app, const json& request) {
    // Text that was not JSON arrives as a discarded value, which is no object and so ends here.
    if (!request.is_object()) return std::nullopt;
    auto type_it = request.find("type");
    if (type_it == request.end() || !type_it->is_string()) return std::nullopt;
    const auto& type = type_it->get_ref<const std::string&>();
    // Both types drain the queue; the difference between them lies in the page script, which
    // starts heeding wakes at "ready".
    if (type == "ready" || type == "take") return commands(app);
    if (type == "badge") {
        if (auto& badge = app.platform().badge) badge->set_count(badge_count(request));
        return true;
    }
    if (type == "showing") {
        auto mail = request.find("mail");
        // Only the boolean true counts as showing; a missing member or the number 1 does not.
        mail_view_showing(app, mail != request.end() && *mail == true);
        return true;
    }
    if (type == "clear") {
        mail_host_clear(app);
        return true;
    }
    if (type == "status" || type == "request-notifications") return mail_host_status(app);
    if (type == "make-default") {
        if (installed(app)) (void)app.platform().mail_handler->make_default();
        // The result of make_default is ignored because the status read afterwards tells the page
        // what holds now.
        return mail_host_status(app);
    }
    if (type == "notify") return notify(app, request);
    if (type == "withdraw") return withdraw(app, request);
    return std::nullopt;
}

}  // namespace kova_desktop::mail_host
