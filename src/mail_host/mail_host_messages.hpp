#pragma once
// The core's answers to the workspace mail page, which asks through the
// page script: queued commands, the badge, notifications, the default mail
// application and whether the mail view shows.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kova_desktop {
class App;
}

namespace kova_desktop::mail_host {

// Cut lengths of a notification's texts, in UTF-16 code units.
inline constexpr std::size_t kIdLimit = 200;
inline constexpr std::size_t kTitleLimit = 200;
inline constexpr std::size_t kSubtitleLimit = 300;
inline constexpr std::size_t kBodyLimit = 500;
inline constexpr std::size_t kThreadLimit = 300;

// The answer to one request (a JSON object with a string `type`); nothing
// for a request that has no answer.
std::optional<nlohmann::json> answer_mail_host_message(App& app, const nlohmann::json& request);

// {defaultMailApp, currentMailApp, notifications}, or "unavailable" for both
// when the application is not installed on the desktop.
nlohmann::json mail_host_status(App& app);

}  // namespace kova_desktop::mail_host
