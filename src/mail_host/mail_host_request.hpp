#pragma once
// Reading the mail page's messages. The page script is the workspace's own
// code but runs beside the service's pages, so every member is read loosely:
// a member of the wrong type reads as absent, and texts are cut to their
// limits before anything else sees them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/desktop_notifications.hpp"

namespace kova_desktop::mail_host {

// Cut lengths of a notification's texts, in UTF-16 code units.
inline constexpr std::size_t kIdLimit = 200;
inline constexpr std::size_t kTitleLimit = 200;
inline constexpr std::size_t kSubtitleLimit = 300;
inline constexpr std::size_t kBodyLimit = 500;
inline constexpr std::size_t kThreadLimit = 300;

// The message as the page sent it; a discarded value when it is not JSON.
nlohmann::json read_mail_host_message(std::string_view text);

// "count" as a whole number: fractions cut toward zero, beyond the range
// held at its ends, anything else 0.
std::int64_t badge_count(const nlohmann::json& request);

// The notification the request describes, each text cut to its limit; an
// empty id when there is none.
native::DesktopNotification requested_notification(const nlohmann::json& request);

// The texts of "ids", in order.
std::vector<std::string> withdrawn_ids(const nlohmann::json& request);

}  // namespace kova_desktop::mail_host
