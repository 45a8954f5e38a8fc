/*
 * Appends JSON to a caller's string without building a document. append_json_string copies plain
 * stretches whole and stops only to escape a character or replace a bad byte. The member methods
 * of ObjectWriter call name() for the comma and key, then add the value. The string must outlive
 * the writer, whose destructor adds the closing brace.
 */
#include "json/json_text.hpp"

#include <charconv>

namespace kova_desktop::json {
namespace {

// The length of the valid UTF-8 sequence that starts at `at`, or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // Bytes 0x80 to 0xC1 cannot lead: they are continuation bytes or would begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // Comes before the later bytes are read, so a sequence cut off by the end of the text counts
    // as invalid.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t run = 0;  // start of the bytes copied as they are
    std::size_t i = 0;
    // Must run before anything else is appended, or the pending plain bytes would land after it.
    auto flush = [&] { out.append(text.data() + run, i - run); };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (std::size_t length = utf8_sequence(text, i)) {
                i += length;
                continue;
            }
            flush();
            out += "\xEF\xBF\xBD";
            // Skips one byte only, so the next is judged afresh: E2 82 followed by a quote gives
            // two replacement characters, then the escaped quote.
            run = ++i;
            continue;
        }
        flush();
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
        run = ++i;
    }
    flush();
    out += '"';
}

void ObjectWriter::name(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    append_json_string(out_, name);
    out_ += ':';
}

ObjectWriter& ObjectWriter::text(std::string_view name, std::string_view value) {
    this->name(name);
    append_json_string(out_, value);
    return *this;
}

ObjectWriter& ObjectWriter::text_or_null(std::string_view name, const std::optional<std::string>& value) {
    if (value) return text(name, std::string_view(*value));
    this->name(name);
    out_ += "null";
    return *this;
}

ObjectWriter& ObjectWriter::number(std::string_view name, std::int64_t value) {
    this->name(name);
    // The longest value is a minus sign and 19 digits, so to_chars cannot run out of room and its
    // error code is not looked at.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    return *this;
}

ObjectWriter& ObjectWriter::number_or_null(std::string_view name, const std::optional<std::uint32_t>& value) {
    if (value) return number(name, static_cast<std::int64_t>(*value));
    this->name(name);
    out_ += "null";
    return *this;
}

ObjectWriter& ObjectWriter::boolean(std::string_view name, bool value) {
    this->name(name);
    out_ += value ? "true" : "false";
    return *this;
}

}  // namespace kova_desktop::json
