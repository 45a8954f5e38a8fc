/*
 * Walks UTF-8 text with ICU's macros, which move an index past one character and give a negative
 * value for an ill-formed sequence. Checking, repairing and trimming rest on that signal. The
 * trimming functions return views into the caller's memory, which must outlive them, while the
 * repairing and lower-casing ones build new strings.
 */
#include "utility/text/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kova_desktop::utility::text {

bool valid_utf8(std::string_view text) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(bytes.size());
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        // The index moves on even over an ill-formed sequence, so the loop ends. "a", 0xFF, "b"
        // becomes "a", U+FFFD, "b": three bytes grow to five.
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9 count as
    // one character.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::string_view trim_white_space_end(std::string_view text) {
    auto end = static_cast<std::int32_t>(text.size());
    while (end > 0) {
        std::int32_t before = end;
        UChar32 c;
        U8_PREV(text.data(), 0, before, c);
        // An ill-formed sequence stops the trimming and is kept, just like a visible character.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = before;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

std::string_view trim_white_space(std::string_view text) {
    std::int32_t start = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(text.data(), next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    return trim_white_space_end(text.substr(static_cast<std::size_t>(start)));
}

std::string lower(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale keeps "I" to "i" even for a Turkish user. The byte length may change, so
    // offsets into the input do not carry over.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace kova_desktop::utility::text
