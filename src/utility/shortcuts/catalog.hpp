#pragma once
// The built-in catalogue of 36 keyboard bindings (12 global), the chords no
// binding may take, the lookup of the chord in use and the check that runs
// before changed chords are stored.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "utility/launcher_page.hpp"
#include "utility/shortcuts/chord.hpp"
#include "utility/shortcuts/linux_chord.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility {

struct Binding {
    std::string id;
    std::string label;
    std::string default_chord;
    std::optional<LauncherPage> global;
    std::vector<std::string> aliases;
    std::optional<std::string> scope;  // "draw" or "annotation"
};

// Parsed once from the built-in data, shared afterwards.
const std::vector<Binding>& shortcut_catalog();
const std::vector<Chord>& reserved_chords();
const Binding* find_binding(std::string_view id);

// Bindings with a launcher page are global; every other one acts in our windows.
inline ChordScope scope_of(const Binding& binding) {
    return binding.global ? ChordScope::global : ChordScope::window;
}

// Binding id → chord text in use (stored value or the default), one entry per
// binding, keys in byte order.
std::map<std::string, std::string> shortcut_chords(store::Connection& db);

// The chord in use for every global binding, by launcher page.
std::map<LauncherPage, std::string> launcher_page_chords(store::Connection& db);

// Checks the complete map of chords that would be in force; the first
// failure's sentence.
Status validate_shortcut(const std::map<std::string, std::string>& chords);

}  // namespace kova_desktop::utility
