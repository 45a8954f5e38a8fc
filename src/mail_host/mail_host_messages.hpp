#pragma once
// The core's answers to the workspace mail page, which asks through the
// page script: queued commands, the badge, notifications, the default mail
// application and whether the mail view shows.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "mail_host/mail_host_request.hpp"

namespace kova_desktop {
class App;
}

namespace kova_desktop::mail_host {

// The answer to one request (a JSON object with a string `type`); nothing
// for a request that has no answer.
std::optional<nlohmann::json> answer_mail_host_message(App& app, const nlohmann::json& request);

// {defaultMailApp, currentMailApp, notifications}, or "unavailable" for both
// when the application is not installed on the desktop.
nlohmann::json mail_host_status(App& app);

}  // namespace kova_desktop::mail_host
