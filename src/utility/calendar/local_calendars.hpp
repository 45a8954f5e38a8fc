#pragma once
// The user's local calendars: a root folder that holds one folder per
// calendar, each with one iCalendar file per event (the vdir layout that
// calendar synchronisers write), plus the optional metadata files
// `displayname`, `color` and `owner` (the account's addresses, one a line).
//
//   calendars_root()                 $XDG_DATA_HOME/calendars (~/.local/share/calendars)
//   list_calendars(root)             every calendar folder, sorted by folder name
//   read_event_files(calendar)       the parsed .ics files and the ones skipped, with why

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "utility/calendar/ical_handle.hpp"

namespace kova_desktop::utility::calendar {

inline constexpr std::string_view kCalendarIdPrefix = "mac:";
inline constexpr std::string_view kDefaultColor = "#bda6d4";

struct LocalCalendar {
    std::string folder_name;  // the identifier after "mac:"
    std::filesystem::path folder;
    std::string name;    // `displayname`, else "Calendar"
    std::string color;   // "#rrggbb" in lower case, else kDefaultColor
    std::vector<std::string> owners;  // lower-cased addresses of the account
    bool writable = false;  // the folder can be written: a calendar of this machine
    bool primary = false;   // the first calendar: where new events would go

    std::string id() const { return std::string(kCalendarIdPrefix) + folder_name; }
    // The addresses of the calendar's own account, compared in lower case.
    bool is_owner(std::string_view email) const;
};

// The root named by the setting when there is one, else the XDG default.
std::filesystem::path calendars_root(const std::optional<std::string>& setting);

// Fails only when the root exists and cannot be read; a missing root has no calendars.
Result<std::vector<LocalCalendar>> list_calendars(const std::filesystem::path& root);
std::optional<LocalCalendar> find_calendar(const std::filesystem::path& root, std::string_view folder_name);

// A calendar folder name or an event file stem that stays inside its folder.
bool is_plain_name(std::string_view name);

struct EventFile {
    std::string event_id;  // the file name without ".ics"
    std::filesystem::path path;
    IcalComponentPtr calendar;  // the VCALENDAR
};
struct SkippedFile {
    std::filesystem::path path;
    std::string reason;
};
struct EventFiles {
    std::vector<EventFile> files;
    std::vector<SkippedFile> skipped;
};

// Every .ics file of the folder, sorted by name; unreadable or malformed
// files are skipped with their reason.
EventFiles read_event_files(const LocalCalendar& calendar);
// One event file by its id; "missing" when there is none.
Result<EventFile> read_event_file(const LocalCalendar& calendar, std::string_view event_id);

// Parses iCalendar text: the VCALENDAR with at least one VEVENT that has a
// start, else why not.
Result<IcalComponentPtr> parse_calendar_text(const std::string& text);

}  // namespace kova_desktop::utility::calendar
