#pragma once
// Chord texts: modifiers and exactly one key joined by "+", read without
// regard to letter case ("Super+Shift+R", "shift+cmd+r" and
// "Command+Shift+KeyR" are one chord). The empty text means no chord.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kova_desktop::utility {

enum Modifier : std::uint8_t { kShift = 1, kControl = 2, kOption = 4, kCommand = 8 };

struct Chord {
    std::uint8_t modifiers = 0;
    std::string key;  // canonical key name, e.g. "Space", "KeyR" → "R"

    bool operator==(const Chord&) const = default;
};

inline constexpr std::string_view kChordHelp =
    "Use a shortcut such as Super+Space or Super+Alt+Shift+D; leave empty to disable it";

// No chord for empty text, the chord, or kChordHelp.
Result<std::optional<Chord>> parse_chord(std::string_view text);

// Trims Unicode white space at both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kova_desktop::utility
