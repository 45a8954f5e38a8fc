/*
 * Turns a Range header into inclusive byte ranges that fit a file of known size. parse_byte_ranges
 * cuts the list at commas, reads both ends of each part with number, clips them to the file and
 * has any_overlap judge the finished list. A badly written part rejects the whole header, whereas
 * a well-formed one past the end is merely dropped.
 */
#include "assets/byte_ranges.hpp"

#include <algorithm>
#include <charconv>

namespace kova_desktop::assets {
namespace {

// The whole text must be digits: from_chars reports overflow, and the end check refuses leftovers,
// so "12x" gives nothing rather than 12.
std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Sorts its own copy, so the caller keeps the order asked. Once sorted, comparing neighbours is
// enough: 0-5 and 5-9 share byte 5, 0-4 and 5-9 share none.
bool any_overlap(std::vector<ByteRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first <= ranges[i - 1].last) return true;
    return false;
}

}  // namespace

std::optional<std::vector<ByteRange>> parse_byte_ranges(std::string_view header, std::uint64_t size) {
    header = trim(header);
    constexpr std::string_view unit = "bytes=";
    if (header.substr(0, unit.size()) != unit) return std::nullopt;
    header.remove_prefix(unit.size());
    // Counted before any part is read, so that a long list costs nothing.
    if (static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) >= kMaxRangeParts)
        return std::nullopt;
    std::vector<ByteRange> ranges;
    std::size_t start = 0;
    // "<=" also reads the empty piece after a trailing comma, which then fails for want of a dash.
    while (start <= header.size()) {
        auto end = header.find(',', start);
        if (end == std::string_view::npos) end = header.size();
        auto spec = trim(header.substr(start, end - start));
        start = end + 1;
        auto dash = spec.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        auto first_text = trim(spec.substr(0, dash));
        auto last_text = trim(spec.substr(dash + 1));
        if (first_text.empty()) {
            auto suffix = number(last_text);
            if (!suffix) return std::nullopt;
            if (*suffix == 0 || size == 0) continue;  // unsatisfiable
            // For 1000 bytes, "-200" gives 800-999 and "-5000" gives 0-999.
            std::uint64_t length = *suffix < size ? *suffix : size;
            ranges.push_back({size - length, size - 1});
            continue;
        }
        auto first = number(first_text);
        if (!first) return std::nullopt;
        // Keeps size - 1 from wrapping on an empty file, whose parts are all dropped below.
        std::uint64_t last = size == 0 ? 0 : size - 1;
        if (!last_text.empty()) {
            auto given = number(last_text);
            if (!given || *given < *first) return std::nullopt;
            if (size != 0 && *given < last) last = *given;
        }
        if (*first >= size) continue;  // unsatisfiable
        ranges.push_back({*first, last});
    }
    if (ranges.empty() || any_overlap(ranges)) return std::nullopt;
    return ranges;
}

}  // namespace kova_desktop::assets
