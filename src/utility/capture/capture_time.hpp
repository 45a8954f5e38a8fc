#pragma once
// The local date and time written into a screenshot's file name, and the
// instant it stands for in the local time zone.

#include <chrono>
#include <optional>
#include <string_view>

#include <date/tz.h>

namespace kova_desktop::utility::capture {

// "Kova Screenshot 2026-01-31 09.05.07-0123456789abcdef.png" (upper- or
// lower-case hexadecimal digits) gives its local date and time; every other
// name, and impossible dates, give none.
std::optional<date::local_seconds> parse_capture_file_time(std::string_view name);

// The instant of a local time in `zone`: the earlier one when the clock was
// turned back, none when the time falls in an hour that was skipped.
std::optional<std::chrono::sys_seconds> local_instant(date::local_seconds local, const date::time_zone& zone);

// The zone the file names are written in: the one TZ names (as the C library
// reads it), else the system's; none when neither can be found.
const date::time_zone* capture_time_zone();

}  // namespace kova_desktop::utility::capture
