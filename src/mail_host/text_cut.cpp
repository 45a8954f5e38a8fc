/*
 * Converts the text to UTF-16, where the limit is counted, moves the cut forward to a character
 * boundary and converts the kept part back to UTF-8.
 */
#include "mail_host/text_cut.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace kova_desktop::mail_host {

std::string cut_to_graphemes(std::string_view text, std::size_t limit) {
    icu::UnicodeString units = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (static_cast<std::size_t>(units.length()) <= limit) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> graphemes(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    int32_t end = static_cast<int32_t>(limit);
    // With limit 1 and "e" followed by a combining accent, 1 is no boundary, so the cut moves to
    // 2.
    if (U_SUCCESS(status) && graphemes) {
        graphemes->setText(units);
        // The first boundary at or after the cut closes the last cluster it touches.
        end = graphemes->isBoundary(end) ? end : graphemes->following(end);
        if (end == icu::BreakIterator::DONE) end = units.length();
    } else if (U16_IS_TRAIL(units.charAt(end)) && end > 0 && U16_IS_LEAD(units.charAt(end - 1))) {
        // Without a break iterator only surrogate pairs are kept whole: a pair at units 4 and 5
        // with limit 5 ends at 6.
        ++end;
    }
    std::string out;
    units.tempSubString(0, end).toUTF8String(out);
    return out;
}

}  // namespace kova_desktop::mail_host
