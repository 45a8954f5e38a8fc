// The shortcut catalogue, chord reading and the check before chords are stored.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "utility/shortcuts/catalog.hpp"

namespace kova_desktop::utility {
namespace {

const std::string kHelp(kChordHelp);

TEST(ShortcutCatalog, HasTheBuiltInBindings) {
    const auto& catalog = shortcut_catalog();
    ASSERT_EQ(catalog.size(), 36u);
    int global = 0;
    for (const auto& b : catalog) global += b.global.has_value();
    EXPECT_EQ(global, 12);
    EXPECT_EQ(reserved_chords().size(), 29u);
    EXPECT_EQ(catalog.front().id, "hotkey");
    EXPECT_EQ(find_binding("draw.freedraw")->aliases, (std::vector<std::string>{"X", "7"}));
}

TEST(ShortcutCatalog, ChordSpellingsAreOneChord) {
    auto space = parse_chord("Super+Space");
    ASSERT_TRUE(space.ok() && space->has_value());
    for (const char* text : {"super+space", "Cmd+Space", " Super+Space ", "\xE2\x80\x83Super + space\t"}) {
        auto c = parse_chord(text);
        ASSERT_TRUE(c.ok()) << text;
        EXPECT_EQ(**c, **space) << text;
    }
    EXPECT_EQ(**parse_chord("Super+Shift+R"), **parse_chord("shift+cmd+r"));
    EXPECT_EQ(**parse_chord("Super+Shift+R"), **parse_chord("Command+Shift+KeyR"));
    EXPECT_EQ(**parse_chord("Alt+NumPlus"), **parse_chord("Option+NumpadAdd"));
    auto empty = parse_chord("  ");
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->has_value());
    for (const char* bad : {"Super+Shift", "Super++", "+", "Super+Space+K", "Super+Foo", "Shift"}) {
        auto c = parse_chord(bad);
        ASSERT_FALSE(c.ok()) << bad;
        EXPECT_EQ(c.error().message, kHelp);
    }
}

struct Case {
    const char* name;
    std::map<std::string, std::string> changes;
    std::string error;  // empty: accepted
};

// The check runs on the defaults with the changes written over them, as the
// settings update does.
std::map<std::string, std::string> with_defaults(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> all;
    for (const auto& b : shortcut_catalog()) all[b.id] = b.default_chord;
    for (const auto& [id, chord] : changes) all[id] = chord;
    return all;
}

TEST(ShortcutCatalog, ValidationSentences) {
    const std::string reserved = "That shortcut belongs to macOS or the editor. Choose another combination.";
    const std::string modifier = "Hold Command, Control, or Option with another key.";
    const Case cases[] = {
        {"defaults", {}, ""},
        {"unknown id", {{"nope", "Super+L"}}, "Unknown shortcut"},
        {"no key", {{"hotkey", "Super+Shift"}}, "Open launcher: " + kHelp},
        {"empty token", {{"hotkey", "Super++"}}, "Open launcher: " + kHelp},
        {"two keys", {{"hotkey", "Super+Space+K"}}, "Open launcher: " + kHelp},
        {"unknown key", {{"hotkey", "Super+Foo"}}, "Open launcher: " + kHelp},
        {"reserved", {{"hotkey", "Super+Q"}}, reserved},
        {"reserved other spelling", {{"hotkey", "cmd+comma"}}, reserved},
        {"bare key on global", {{"hotkey", "Space"}}, modifier},
        {"shift only on global", {{"hotkey", "Shift+Space"}}, modifier},
        {"draw shift letter", {{"draw.text", "Shift+T"}}, modifier},
        {"draw super shift letter", {{"draw.text", "Super+Shift+T"}}, ""},
        {"draw function key", {{"draw.text", "F5"}}, modifier},
        {"draw padded letter", {{"draw.text", " Y"}}, modifier},
        {"annotation letter", {{"annotate.save", "S"}}, ""},
        {"annotation shift letter", {{"annotate.save", "Shift+S"}}, modifier},
        {"alias collides", {{"draw.image", "1"}}, "Image tool and Selection tool need different shortcuts."},
        {"alias freed", {{"draw.image", "1"}, {"draw.selection", "S"}}, ""},
        {"global and pane clash", {{"linksHotkey", "Alt+Q"}}, "Open Quicklinks and Quicklinks need different shortcuts."},
        {"clash across spellings", {{"chatHotkey", "alt+keyi"}}, "Open AI Chat and AI Chat need different shortcuts."},
        {"disabled never clashes", {{"hotkey", ""}, {"pane.root", ""}, {"draw.selection", ""}}, ""},
        {"pane binding with option", {{"pane.root", "Alt+Z"}}, ""},
    };
    for (const auto& c : cases) {
        auto result = validate_shortcut(with_defaults(c.changes));
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok()) << c.name << ": " << (result.ok() ? "" : result.error().message);
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error().message, c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace kova_desktop::utility
