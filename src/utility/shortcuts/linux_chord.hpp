#pragma once
// The one chord rule of this desktop. Stored chords keep the catalogue's
// four modifiers (Shift, Control, Option, Command: "Super+K" is Command+K).
// On Linux, Command is Ctrl inside our windows (menus, page chords, the
// recorder) and Super in global chords; a window chord that holds both
// Control and Command takes the Linux key of the same action where there is
// one (full screen: F11), else Super for the second modifier. Option is Alt.
// Chords are shown with Linux key names: "Ctrl+K", "Super+Shift+R".
// The front end applies it in web/src/shortcuts/linuxChord.ts.

#include <string>

#include "utility/shortcuts/chord.hpp"

namespace kova_desktop::utility {

// Global chords are grabbed for the whole desktop; window chords are read
// by our own windows while they have the focus.
enum class ChordScope { global, window };

struct LinuxChord {
    bool super = false;
    bool control = false;
    bool alt = false;
    bool shift = false;
    std::string key;  // the catalogue's key name: "K", "Space", "F11", "ArrowUp"

    bool operator==(const LinuxChord&) const = default;
};

LinuxChord linux_chord(const Chord& chord, ChordScope scope);

// "Super+Ctrl+Alt+Shift+Key", modifiers in that order, keys by their Linux
// names ("Space", "Enter", "Up", "=").
std::string chord_label(const LinuxChord& chord);

}  // namespace kova_desktop::utility
