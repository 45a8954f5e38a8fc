/*
 * Translates a stored four-modifier chord into Linux modifiers, and those into the text shown for
 * it. linux_chord picks the mapping by scope, and chord_label prints the result with key names
 * from a small fixed table. Neither changes any state.
 */
#include "utility/shortcuts/linux_chord.hpp"

#include <map>
#include <string_view>

namespace kova_desktop::utility {
namespace {

// Window chords of Control+Command for which Linux has a key of its own.
std::optional<std::string> linux_key_for(const Chord& chord) {
    // Exact equality, so one more modifier defeats it: Shift+Control+Command+F falls through to
    // Super+Ctrl+Shift+F.
    if (chord.modifiers == (kControl | kCommand) && chord.key == "F") return "F11";
    return std::nullopt;
}

std::string key_label(const std::string& key) {
    static const std::map<std::string_view, std::string_view> names = {
        {"ArrowUp", "Up"},      {"ArrowDown", "Down"},     {"ArrowLeft", "Left"},  {"ArrowRight", "Right"},
        {"Escape", "Esc"},      {"PageUp", "Page Up"},     {"PageDown", "Page Down"},
        {"PrintScreen", "Print"}, {"Backquote", "`"},      {"Backslash", "\\"},    {"BracketLeft", "["},
        {"BracketRight", "]"},  {"Comma", ","},            {"Equal", "="},         {"Minus", "-"},
        {"Period", "."},        {"Quote", "'"},            {"Semicolon", ";"},     {"Slash", "/"},
    };
    if (auto it = names.find(key); it != names.end()) return std::string(it->second);
    // Names without an entry, such as K or F11, are shown as they are stored.
    return key;
}

}  // namespace

LinuxChord linux_chord(const Chord& chord, ChordScope scope) {
    LinuxChord out;
    out.key = chord.key;
    out.shift = chord.modifiers & kShift;
    out.alt = chord.modifiers & kOption;
    const bool control = chord.modifiers & kControl;
    const bool command = chord.modifiers & kCommand;
    if (scope == ChordScope::global) {
        out.control = control;
        out.super = command;
        return out;
    }
    if (control && command) {
        if (auto key = linux_key_for(chord)) {
            out = LinuxChord{};
            out.key = *key;
            return out;
        }
        out.control = true;
        out.super = true;
        return out;
    }
    // Both modifiers fold into Ctrl here, so the window chords Control+K and Command+K give the
    // same Ctrl+K; in global scope they stay apart as Ctrl+K and Super+K.
    out.control = control || command;
    return out;
}

std::string chord_label(const LinuxChord& chord) {
    std::string out;
    if (chord.super) out += "Super+";
    if (chord.control) out += "Ctrl+";
    if (chord.alt) out += "Alt+";
    if (chord.shift) out += "Shift+";
    return out + key_label(chord.key);
}

}  // namespace kova_desktop::utility
