#pragma once
// Links of calendar events: which addresses are video meetings or calendar
// pages worth a "join" or "open" button, and finding web addresses written
// in an event's location or notes.

#include <string>
#include <string_view>
#include <vector>

namespace kova_desktop::utility::calendar {

// https, no user, password or port, and a meeting or calendar host.
bool is_meeting_link(std::string_view url);

// Web addresses in the text, in order, as absolute URLs; at most `limit`.
std::vector<std::string> find_links(std::string_view text, std::size_t limit);

}  // namespace kova_desktop::utility::calendar
