/*
 * Reads the local time out of a screenshot's file name and turns local times into instants. The
 * parser accepts a name only when each part fits a fixed layout; local_instant then applies the
 * offset of a zone, which capture_time_zone can supply.
 */
#include "utility/capture/capture_time.hpp"

#include <cstdlib>
#include <string>

#include "utility/local_time_zone.hpp"

namespace kova_desktop::utility::capture {
namespace {

constexpr std::string_view kPrefix = "Kova Screenshot ";
// 16 for the prefix, 19 for the stamp, 1 for the hyphen, 16 hexadecimal digits and 4 for ".png".
constexpr std::size_t kNameLength = 56;

// Does not check the bounds, so from + count must lie within the text. "2026" builds up as 2, 20,
// 202, 2026.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<date::local_seconds> parse_capture_file_time(std::string_view name) {
    // The exact length makes every fixed index and substring below valid, so this test must stay
    // first.
    if (name.size() != kNameLength || name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    std::string_view stamp = name.substr(kPrefix.size(), 19);
    // "%Y-%m-%d %H.%M.%S"
    if (stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ' || stamp[13] != '.' || stamp[16] != '.')
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(stamp, 0, 4, year) || !digits(stamp, 5, 2, month) || !digits(stamp, 8, 2, day) ||
        !digits(stamp, 11, 2, hour) || !digits(stamp, 14, 2, minute) || !digits(stamp, 17, 2, second))
        return std::nullopt;
    std::string_view rest = name.substr(kPrefix.size() + 19);
    // 21 characters remain: the hyphen at 0, the digits at 1 to 16 and the ending from 17.
    if (rest[0] != '-' || rest.substr(17) != ".png") return std::nullopt;
    for (char c : rest.substr(1, 16))
        if (!hex_digit(c)) return std::nullopt;
    date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                             date::day{static_cast<unsigned>(day)}};
    // ok() knows month lengths and leap years, so 2026-02-30 is refused here.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return date::local_days{ymd} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
           std::chrono::seconds{second};
}

std::optional<std::chrono::sys_seconds> local_instant(date::local_seconds local, const date::time_zone& zone) {
    date::local_info info = zone.get_info(local);
    switch (info.result) {
        case date::local_info::unique:
        // With offsets of +2 h before and +1 h after, a repeated 02:30 gives 00:30 UTC, not 01:30.
        case date::local_info::ambiguous:
            // For a repeated hour `first` is the offset before the change,
            // which gives the earlier of the two instants.
            return std::chrono::sys_seconds{local.time_since_epoch() - info.first.offset};
        case date::local_info::nonexistent:
            return std::nullopt;
    }
    return std::nullopt;
}

const date::time_zone* capture_time_zone() { return local_time_zone(); }

}  // namespace kova_desktop::utility::capture
