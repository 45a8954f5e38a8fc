#include "mail_host/mail_host_messages.hpp"

#include <cmath>
#include <limits>

#include "mail_host/mail_host.hpp"
#include "mail_host/text_cut.hpp"
#include "main/app.hpp"
#include "main/presentation.hpp"

namespace kova_desktop::mail_host {
namespace {

using nlohmann::json;

std::string cut_member(const json& request, const char* key, std::size_t limit) {
    auto it = request.find(key);
    if (it == request.end() || !it->is_string()) return "";
    return cut_to_graphemes(it->get_ref<const std::string&>(), limit);
}

std::int64_t badge_count(const json& request) {
    auto it = request.find("count");
    if (it == request.end() || !it->is_number()) return 0;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return INT64_MAX;
        return it->get<std::int64_t>();
    }
    double value = it->get<double>();
    if (!std::isfinite(value)) return 0;
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

bool installed(App& app) {
    auto& handler = app.platform().mail_handler;
    return handler && handler->installed();
}

json commands(App& app) {
    json list = json::array();
    if (auto* queue = app.state<MailCommandQueue>())
        for (auto& command : queue->take()) list.push_back(std::move(command));
    return json{{"commands", std::move(list)}};
}

json notify(App& app, const json& request) {
    const std::string id = cut_member(request, "id", kIdLimit);
    auto& notifications = app.platform().notifications;
    if (!installed(app) || id.empty() || !notifications) return false;
    native::DesktopNotification notification{id, cut_member(request, "title", kTitleLimit),
                                             cut_member(request, "subtitle", kSubtitleLimit),
                                             cut_member(request, "body", kBodyLimit),
                                             cut_member(request, "thread", kThreadLimit)};
    return notifications->post(notification) ? 1 : 0;
}

json withdraw(App& app, const json& request) {
    std::vector<std::string> ids;
    if (auto it = request.find("ids"); it != request.end() && it->is_array())
        for (const auto& id : *it)
            if (id.is_string()) ids.push_back(id.get<std::string>());
    auto& notifications = app.platform().notifications;
    if (installed(app) && !ids.empty() && notifications) notifications->withdraw(ids);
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
    if (!request.is_object()) return std::nullopt;
    auto type_it = request.find("type");
    if (type_it == request.end() || !type_it->is_string()) return std::nullopt;
    const auto& type = type_it->get_ref<const std::string&>();
    if (type == "ready" || type == "take") return commands(app);
    if (type == "badge") {
        if (auto& badge = app.platform().badge) badge->set_count(badge_count(request));
        return true;
    }
    if (type == "showing") {
        auto mail = request.find("mail");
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
        return mail_host_status(app);
    }
    if (type == "notify") return notify(app, request);
    if (type == "withdraw") return withdraw(app, request);
    return std::nullopt;
}

}  // namespace kova_desktop::mail_host
