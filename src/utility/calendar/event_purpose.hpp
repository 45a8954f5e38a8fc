#pragma once
// A short statement of what a meeting is about, taken from its notes: the
// answer to a booking form's "context of the meeting?" question, the text
// after an "Agenda:"-style label, or the first line with words, with the
// booking and dial-in boilerplate of invitations left out.

#include <optional>
#include <string>
#include <string_view>

namespace kova_desktop::utility::calendar {

// None when the notes are empty, look like HTML or hold no such line; at
// most 150 UTF-16 code units, cut with "…".
std::optional<std::string> meeting_purpose(std::string_view notes);

}  // namespace kova_desktop::utility::calendar
