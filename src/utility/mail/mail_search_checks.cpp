#include "utility/mail/mail_search_checks.hpp"

#include "utility/text/unicode_text.hpp"

namespace kova_desktop::utility::mail {
namespace {

// Lengths are counted as the page counts them: UTF-16 code units.
std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) == 0x80) continue;  // continuation byte
        units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences lie outside the BMP
    }
    return units;
}

}  // namespace

std::optional<std::string> checked_search_query(std::string_view account_id, std::string_view query) {
    if (account_id.empty() || account_id.size() > 256) return std::nullopt;
    if (!text::valid_utf8(query)) return std::nullopt;
    std::string_view trimmed = text::trim_white_space(query);
    if (trimmed.empty()) return std::nullopt;
    if (utf16_units(query) > kQueryLimitUnits) return std::nullopt;
    if (query.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace kova_desktop::utility::mail
