/*
 * Reads a chord text into a modifier mask and a canonical key name, so that different spellings of
 * one chord compare equal. parse_chord trims the text, splits it at each plus sign, lower-cases
 * the parts and looks each up first as a modifier and then as a key. Trimming decodes UTF-8 so
 * that white space of several bytes is found too. The key table is built on first use and then
 * shared.
 */
#include "utility/shortcuts/chord.hpp"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace kova_desktop::utility {
namespace {

// Covers the code points with the Unicode White_Space property. The zero width space U+200B lacks
// that property and is therefore not trimmed.
bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 character at `i`; answers its value and length (bad
// bytes count as one non-space character).
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {b, 1};
    // The lead byte gives the length: 0xE3 means three bytes. A continuation byte in lead
    // position, 0x80 to 0xBF, gets length 1 and is rejected on the next line, as is a character
    // cut off by the end of the text.
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (len == 1 || i + len > s.size()) return {0xFFFD, 1};
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // For U+3000, stored as E3 80 80, the lead gives 3, and two shifts by six bits give 0xC0 and
    // then 0x3000.
    char32_t c = b & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) {
        auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (n & 0x3F);
    }
    return {c, len};
}

// Works byte by byte, which is enough because the spellings it is compared with are all ASCII.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// Expects a token already in lower case. Note that "ctrl" is Control, while the combined names
// such as "cmdorctrl" mean Command.
std::optional<std::uint8_t> modifier_of(const std::string& token) {
    if (token == "shift") return kShift;
    if (token == "control" || token == "ctrl") return kControl;
    if (token == "alt" || token == "option") return kOption;
    static const std::array<std::string_view, 7> command = {"super", "cmd", "command", "cmdorctrl",
                                                            "cmdorcontrol", "commandorctrl", "commandorcontrol"};
    for (auto name : command)
        if (token == name) return kCommand;
    return std::nullopt;
}

// Canonical key names with their other spellings, all lower case.
const std::vector<std::pair<std::string, std::vector<std::string>>>& key_table() {
    static const auto table = [] {
        // A prefix and its key, appended rather than added: GCC 12 takes
        // the sum of a literal and a temporary for an overflow.
        auto named_key = [](std::string prefix, std::string_view key) { return prefix.append(key); };
        std::vector<std::pair<std::string, std::vector<std::string>>> t;
        for (char c = 'A'; c <= 'Z'; ++c) {
            // For 'R' the offset 17 from 'A' added to 'a' gives 'r', so the entry is "R" with the
            // spellings "r" and "keyr".
            std::string l(1, static_cast<char>(c - 'A' + 'a'));
            t.push_back({std::string(1, c), {l, named_key("key", l)}});
        }
        for (char c = '0'; c <= '9'; ++c) t.push_back({std::string(1, c), {std::string(1, c), named_key("digit", std::string(1, c))}});
        for (int n = 1; n <= 24; ++n) t.push_back({named_key("F", std::to_string(n)), {named_key("f", std::to_string(n))}});
        // A plus sign cannot serve as a spelling, because parse_chord splits there; the number
        // pad's plus key is therefore written as a word.
        const std::vector<std::pair<std::string, std::vector<std::string>>> named = {
            {"Backquote", {"`", "backquote"}},
            {"Backslash", {"\\", "backslash"}},
            {"BracketLeft", {"[", "bracketleft"}},
            {"BracketRight", {"]", "bracketright"}},
            {"Comma", {",", "comma"}},
            {"Equal", {"=", "equal"}},
            {"Minus", {"-", "minus"}},
            {"Period", {".", "period"}},
            {"Quote", {"'", "quote"}},
            {"Semicolon", {";", "semicolon"}},
            {"Slash", {"/", "slash"}},
            {"Backspace", {"backspace"}},
            {"CapsLock", {"capslock"}},
            {"Enter", {"enter"}},
            {"Space", {"space"}},
            {"Tab", {"tab"}},
            {"Delete", {"delete"}},
            {"End", {"end"}},
            {"Home", {"home"}},
            {"Insert", {"insert"}},
            {"PageDown", {"pagedown"}},
            {"PageUp", {"pageup"}},
            {"PrintScreen", {"printscreen"}},
            {"ScrollLock", {"scrolllock"}},
            {"Pause", {"pause", "pausebreak"}},
            {"Escape", {"escape", "esc"}},
            {"ArrowUp", {"arrowup", "up"}},
            {"ArrowDown", {"arrowdown", "down"}},
            {"ArrowLeft", {"arrowleft", "left"}},
            {"ArrowRight", {"arrowright", "right"}},
            {"NumLock", {"numlock"}},
            {"NumpadAdd", {"numpadadd", "numadd", "numpadplus", "numplus"}},
            {"NumpadDecimal", {"numpaddecimal", "numdecimal"}},
            {"NumpadDivide", {"numpaddivide", "numdivide"}},
            {"NumpadEnter", {"numpadenter", "numenter"}},
            {"NumpadEqual", {"numpadequal", "numequal"}},
            {"NumpadMultiply", {"numpadmultiply", "nummultiply"}},
            {"NumpadSubtract", {"numpadsubtract", "numsubtract"}},
            {"AudioVolumeUp", {"audiovolumeup", "volumeup"}},
            {"AudioVolumeDown", {"audiovolumedown", "volumedown"}},
            {"AudioVolumeMute", {"audiovolumemute", "volumemute"}},
            {"MediaPlay", {"mediaplay"}},
            {"MediaPause", {"mediapause"}},
            {"MediaPlayPause", {"mediaplaypause"}},
            {"MediaStop", {"mediastop"}},
            {"MediaTrackNext", {"mediatracknext"}},
            {"MediaTrackPrevious", {"mediatrackprevious", "mediatrackprev"}},
        };
        t.insert(t.end(), named.begin(), named.end());
        // Number pad digits get names of their own, so "num7" gives "Numpad7" and is a different
        // chord from "7".
        for (char c = '0'; c <= '9'; ++c)
            t.push_back({named_key("Numpad", std::string(1, c)), {named_key("numpad", std::string(1, c)), named_key("num", std::string(1, c))}});
        return t;
    }();
    return table;
}

// Returns the name of the first entry with an exactly equal spelling, so a new spelling must be in
// lower case and must not already belong to another key.
std::optional<std::string> key_of(const std::string& token) {
    for (const auto& [name, spellings] : key_table())
        for (const auto& s : spellings)
            if (s == token) return name;
    return std::nullopt;
}

}  // namespace

// The result is a view into the caller's text, so it lasts only as long as that text does.
std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [c, len] = decode(text, begin);
        if (!is_unicode_space(c)) break;
        begin += len;
    }
    // Characters are decoded forwards only, so the end is found by walking the rest and
    // remembering where the last non-space stopped. For " a b " begin is 1 and last_end is 4,
    // which gives "a b". For text of spaces alone both equal the size and the result is empty.
    std::size_t end = begin;
    std::size_t last_end = begin;  // end of the last non-space character
    while (end < text.size()) {
        auto [c, len] = decode(text, end);
        end += len;
        if (!is_unicode_space(c)) last_end = end;
    }
    return text.substr(begin, last_end - begin);
}

// For "Command+Shift+KeyR" the parts add 8 and 1 to the modifiers, making 9, and set the key to
// "R". Blank text is a success holding no chord, which callers must tell apart from an error.
Result<std::optional<Chord>> parse_chord(std::string_view text) {
    std::string_view trimmed = trim_unicode_space(text);
    if (trimmed.empty()) return std::optional<Chord>{};
    Chord chord;
    bool have_key = false;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = trimmed.find('+', start);
        std::string_view raw = trimmed.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        std::string token = lower(trim_unicode_space(raw));
        // An empty part comes from a leading, trailing or doubled plus sign, as in "Super+" or
        // "Super++R".
        if (token.empty()) return Error(std::string(kChordHelp));
        if (auto m = modifier_of(token)) {
            // Combining with OR makes the order of modifiers irrelevant and lets a repeated one
            // count once.
            chord.modifiers |= *m;
        } else if (auto k = key_of(token)) {
            // A second key is refused even when it repeats the first.
            if (have_key) return Error(std::string(kChordHelp));
            chord.key = *k;
            have_key = true;
        } else {
            return Error(std::string(kChordHelp));
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Modifiers alone, such as "Super+Shift", do not make a chord.
    if (!have_key) return Error(std::string(kChordHelp));
    return std::optional<Chord>(std::move(chord));
}

}  // namespace kova_desktop::utility
