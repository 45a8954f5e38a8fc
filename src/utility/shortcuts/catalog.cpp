/*
 * Turns the built-in JSON into the table of bindings and the list of reserved chords, lays stored
 * settings over the defaults to get the chords in use, and checks a full set of chords before it
 * is stored. Both tables are built on first use and kept until the program ends, so a pointer from
 * find_binding stays valid. Built-in data that fails its checks aborts the program, while a bad
 * chord from a user comes back as an error.
 */
#include "utility/shortcuts/catalog.hpp"

#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "utility/settings/settings_store.hpp"
#include "utility/shortcuts/shortcut_data.hpp"

namespace kova_desktop::utility {
namespace {

using Json = nlohmann::json;

[[noreturn]] void data_defect(const std::string& what) {
    std::cerr << "Built-in shortcut data is broken: " << what << "\n";
    std::abort();
}

// parse_chord gives an error for bad text and an empty optional for blank text. Both count as
// defects here, so a default that may be blank is tested by the caller first. Because data_defect
// does not return, the double dereference is reached only with a chord present.
Chord builtin_chord(const std::string& text) {
    auto parsed = parse_chord(text);
    if (!parsed || !*parsed) data_defect("chord \"" + text + "\"");
    return **parsed;
}

bool same_text_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Looks at the text as written, not at the parsed chord: "a" and "7" pass, while "KeyA" does not,
// although it parses to the same key as "a".
bool is_single_ascii_alnum(std::string_view text) {
    return text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0]));
}

}  // namespace

const std::vector<Binding>& shortcut_catalog() {
    static const std::vector<Binding> catalog = [] {
        std::vector<Binding> out;
        // With exceptions switched off, malformed JSON gives a discarded value, which the array
        // check below then rejects.
        Json rows = Json::parse(generated::kShortcutCatalogJson, nullptr, false);
        if (!rows.is_array()) data_defect("catalogue");
        for (const auto& row : rows) {
            Binding b;
            b.id = row.at("id").get<std::string>();
            b.label = row.at("label").get<std::string>();
            b.default_chord = row.at("default").get<std::string>();
            if (row.contains("global")) {
                // An unknown page name aborts, because an empty global would silently turn the
                // binding into a window one.
                b.global = page_from_name(row.at("global").get<std::string>());
                if (!b.global) data_defect("page of " + b.id);
            }
            if (row.contains("aliases")) b.aliases = row.at("aliases").get<std::vector<std::string>>();
            if (row.contains("scope")) b.scope = row.at("scope").get<std::string>();
            // Parsed only as a check and then dropped, so a bad chord shows up when the catalogue
            // is first used. A blank default is allowed and means the binding starts without a
            // chord.
            if (!b.default_chord.empty()) (void)builtin_chord(b.default_chord);
            for (const auto& alias : b.aliases) (void)builtin_chord(alias);
            out.push_back(std::move(b));
        }
        return out;
    }();
    return catalog;
}

const std::vector<Chord>& reserved_chords() {
    static const std::vector<Chord> reserved = [] {
        std::vector<Chord> out;
        Json rows = Json::parse(generated::kReservedChordsJson, nullptr, false);
        if (!rows.is_array()) data_defect("reserved chords");
        for (const auto& text : rows) out.push_back(builtin_chord(text.get<std::string>()));
        return out;
    }();
    return reserved;
}

const Binding* find_binding(std::string_view id) {
    for (const auto& b : shortcut_catalog())
        if (b.id == id) return &b;
    return nullptr;
}

std::map<std::string, std::string> shortcut_chords(store::Connection& db) {
    std::map<std::string, std::string> chords;
    // The binding id doubles as the settings key. A stored empty text is kept as it is and means
    // the user has no chord for this binding.
    for (const auto& b : shortcut_catalog()) chords[b.id] = read_setting(db, b.id, b.default_chord);
    return chords;
}

std::map<LauncherPage, std::string> launcher_page_chords(store::Connection& db) {
    std::map<LauncherPage, std::string> chords;
    for (const auto& b : shortcut_catalog())
        if (b.global) chords[*b.global] = read_setting(db, b.id, b.default_chord);
    return chords;
}

// Goes through the chords in id order and collects the accepted ones with their owners, so a clash
// names the earlier id's label first. Blank texts are skipped, so several bindings can be without
// a chord.
Status validate_shortcut(const std::map<std::string, std::string>& chords) {
    std::vector<std::pair<const Binding*, Chord>> accepted;
    for (const auto& [id, text] : chords) {
        const Binding* binding = find_binding(id);
        if (!binding) return Error("Unknown shortcut");

        auto parsed = parse_chord(text);
        if (!parsed) return Error(binding->label + ": " + std::string(kChordHelp));
        if (!*parsed) continue;
        const Chord& chord = **parsed;

        for (const auto& reserved : reserved_chords())
            if (reserved == chord)
                return Error("That shortcut belongs to macOS or the editor. Choose another combination.");

        const bool no_modifier = chord.modifiers == 0;
        // Masks out Shift: Shift+R has modifiers 1 and leaves 0, while Super+Shift+R has 9 and
        // leaves 8.
        const bool has_non_shift = (chord.modifiers & ~kShift) != 0;
        bool fits;
        // The two named scopes also accept a bare letter or digit. Once a modifier is present,
        // both tests agree: Shift alone fails and any mask with another modifier passes. A binding
        // without a scope takes the last branch.
        if (binding->scope == "draw") {
            fits = no_modifier ? is_single_ascii_alnum(text) : chord.modifiers != kShift;
        } else if (binding->scope == "annotation") {
            fits = no_modifier ? is_single_ascii_alnum(text) : has_non_shift;
        } else {
            fits = has_non_shift;
        }
        if (!fits) return Error("Hold Command, Control, or Option with another key.");

        // Aliases are claimed only while the binding keeps its default. The comparison is on text,
        // so another spelling of the same chord does not claim them.
        std::vector<Chord> occupied = {chord};
        if (same_text_ignoring_ascii_case(text, binding->default_chord))
            for (const auto& alias : binding->aliases) occupied.push_back(builtin_chord(alias));

        for (const auto& c : occupied) {
            for (const auto& [other, taken] : accepted)
                if (taken == c) return Error(other->label + " and " + binding->label + " need different shortcuts.");
            accepted.emplace_back(binding, c);
        }
    }
    return {};
}

}  // namespace kova_desktop::utility
