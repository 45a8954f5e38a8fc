/*
 * Finds calendar folders on disk and reads their metadata and event files; it writes nothing and
 * keeps nothing between calls. The root is chosen first, its folders are listed and described, and
 * the event files of one calendar are then read and parsed, together or singly by id. All file
 * contents pass through one size-limited reader, and event text through one parser that decides
 * what counts as usable. Metadata that is absent or malformed falls back to defaults, while a bad
 * event file is reported with a reason.
 */
#include "utility/calendar/local_calendars.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::calendar {
namespace {

namespace fs = std::filesystem;

// Files larger than this are not calendars anyone keeps by hand or sync.
constexpr std::uintmax_t kMaxEventFileBytes = 4 * 1024 * 1024;

std::optional<std::string> read_small_file(const fs::path& file, std::uintmax_t limit) {
    std::error_code ec;
    // Pipes and devices are refused, as reading one could wait without end. An empty regular file
    // gives an empty text, not none.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const auto size = fs::file_size(file, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string first_line(const std::string& text) {
    auto end = text.find_first_of("\r\n");
    // Text that is not UTF-8 counts as empty, as does a blank first line, so the callers fall back
    // to their defaults.
    return std::string(text::trim_white_space(text::valid_utf8(text) ? std::string_view(text).substr(0, end) : ""));
}

std::string calendar_color(const fs::path& folder) {
    auto text = read_small_file(folder / "color", 1024);
    if (!text) return std::string(kDefaultColor);
    std::string value = first_line(*text);
    // Synchronisers write "#RRGGBB" and sometimes "#RRGGBBAA".
    if ((value.size() != 7 && value.size() != 9) || value[0] != '#') return std::string(kDefaultColor);
    std::string out = "#";
    // Only the six colour digits are copied, without any alpha: "#AABBCC80" becomes "#aabbcc".
    for (std::size_t i = 1; i < 7; ++i) {
        char c = value[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::string(kDefaultColor);
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::vector<std::string> calendar_owners(const fs::path& folder) {
    std::vector<std::string> out;
    auto text = read_small_file(folder / "owner", 16 * 1024);
    if (!text || !text::valid_utf8(*text)) return out;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string address = std::string(text::trim_white_space(line));
        if (address.rfind("mailto:", 0) == 0) address = address.substr(7);
        // The order of the file is kept, and it matters: the feed shows the first address as the
        // calendar's account.
        if (!address.empty()) out.push_back(text::lower(address));
    }
    return out;
}

LocalCalendar describe_calendar(const fs::path& folder) {
    LocalCalendar c;
    c.folder_name = folder.filename().string();
    c.folder = folder;
    if (auto name = read_small_file(folder / "displayname", 4096)) c.name = first_line(*name);
    if (c.name.empty()) c.name = "Calendar";
    c.color = calendar_color(folder);
    c.owners = calendar_owners(folder);
    // The feed relies on this flag: an event without organizer or guests counts as the user's own
    // commitment only in a writable calendar.
    c.writable = ::access(folder.c_str(), W_OK) == 0;
    return c;
}

}  // namespace

bool LocalCalendar::is_owner(std::string_view email) const {
    if (email.empty()) return false;
    const std::string lowered = text::lower(email);
    return std::find(owners.begin(), owners.end(), lowered) != owners.end();
}

fs::path calendars_root(const std::optional<std::string>& setting) {
    if (setting && !setting->empty()) return fs::path(*setting);
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask. Without a HOME the result is
    // "/.local/share/calendars".
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute())
        return fs::path(data) / "calendars";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "share" / "calendars";
}

bool is_plain_name(std::string_view name) {
    // The leading-dot rule covers "." and ".." as well as hidden entries. With "/" refused too, a
    // name joined to a folder can only mean an entry directly inside it.
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (char c : name)
        if (c == '/' || c == '\0') return false;
    return text::valid_utf8(name);
}

Result<std::vector<LocalCalendar>> list_calendars(const fs::path& root) {
    std::vector<LocalCalendar> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) return out;
    fs::directory_iterator it(root, ec);
    if (ec) return Error("Could not read the calendars folder.");
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!is_plain_name(name) || !entry.is_directory(ec)) continue;
        out.push_back(describe_calendar(entry.path()));
    }
    // Directory order is unspecified, so the sort must come before the first calendar is marked
    // primary. A new folder that sorts earlier takes the mark over.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.folder_name < b.folder_name; });
    if (!out.empty()) out.front().primary = true;
    return out;
}

std::optional<LocalCalendar> find_calendar(const fs::path& root, std::string_view folder_name) {
    auto all = list_calendars(root);
    // An unreadable root and an unknown name both give none. Going through the whole list keeps
    // the primary mark right, since it depends on the other folders.
    if (!all) return std::nullopt;
    for (auto& c : *all)
        if (c.folder_name == folder_name) return std::move(c);
    return std::nullopt;
}

Result<IcalComponentPtr> parse_calendar_text(const std::string& text) {
    if (!text::valid_utf8(text)) return Error("not UTF-8 text");
    if (text.find("BEGIN:VCALENDAR") == std::string::npos) return Error("not an iCalendar file");
    IcalComponentPtr root(icalparser_parse_string(text.c_str()));
    if (!root) return Error("not an iCalendar file");
    // libical wraps several top-level components in a root of another kind, so a text with two
    // VCALENDARs is refused here.
    if (icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) return Error("not an iCalendar file");
    int events = 0;
    for (icalcomponent* e = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        icalproperty* start = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
        // One event without a usable start refuses the whole file, so later code can count on a
        // start in each event. Returning early frees the parsed tree through its owner; e and
        // start are only borrowed from it.
        if (!start) return Error("an event has no start");
        icaltimetype t = icalproperty_get_dtstart(start);
        if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return Error("an event has an unreadable start");
        ++events;
    }
    if (events == 0) return Error("no event in the file");
    return root;
}

EventFiles read_event_files(const LocalCalendar& calendar) {
    EventFiles out;
    std::error_code ec;
    std::vector<fs::path> names;
    // With ec given, a folder that cannot be opened yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(calendar.folder, ec)) {
        const auto& p = entry.path();
        if (p.extension() != ".ics" || !is_plain_name(p.filename().string())) continue;
        names.push_back(p);
    }
    std::sort(names.begin(), names.end());
    for (const auto& p : names) {
        auto text = read_small_file(p, kMaxEventFileBytes);
        if (!text) {
            out.skipped.push_back({p, "unreadable or larger than 4 MiB"});
            continue;
        }
        auto parsed = parse_calendar_text(*text);
        if (!parsed) {
            out.skipped.push_back({p, parsed.error().message});
            continue;
        }
        // The stem serves as the event id: "abc.ics" becomes "abc", from which read_event_file
        // builds the same path again. The parsed tree moves into the entry, which then owns it.
        out.files.push_back({p.stem().string(), p, std::move(parsed).value()});
    }
    return out;
}

Result<EventFile> read_event_file(const LocalCalendar& calendar, std::string_view event_id) {
    if (!is_plain_name(event_id)) return Error("missing");
    const fs::path p = calendar.folder / (std::string(event_id) + ".ics");
    auto text = read_small_file(p, kMaxEventFileBytes);
    // A file that is too large or unreadable also reads as "missing" here, while a parse failure
    // keeps its own reason.
    if (!text) return Error("missing");
    auto parsed = parse_calendar_text(*text);
    if (!parsed) return std::move(parsed).error();
    return EventFile{std::string(event_id), p, std::move(parsed).value()};
}

}  // namespace kova_desktop::utility::calendar
