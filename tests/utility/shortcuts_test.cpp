// The shortcut catalogue, chord reading and the check before chords are stored.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "utility/shortcuts/catalog.hpp"

namespace kova_desktop::utility {
namespace {

// Pins the built-in shortcut table, the reading of chords, the check made before they are stored
// and their translation to Linux keys. Reading a chord has three outcomes: an error, success
// without a chord for blank text, or a chord, which is why results are tested twice before they
// are dereferenced. The check takes the whole map of ids and chords, because a clash only shows
// between two bindings. For Linux, the parsed chord and the scope of its binding go through
// linux_chord, and the label shows the result.
const std::string kHelp(kChordHelp);

TEST(ShortcutCatalog, HasTheBuiltInBindings) {
    const auto& catalog = shortcut_catalog();
    // The three counts are exact, so adding or removing a binding or a reserved chord means
    // changing them here as well.
    ASSERT_EQ(catalog.size(), 36u);
    int global = 0;
    for (const auto& b : catalog) global += b.global.has_value();
    EXPECT_EQ(global, 12);
    EXPECT_EQ(reserved_chords().size(), 29u);
    EXPECT_EQ(catalog.front().id, "hotkey");
    // Aliases are further keys for the same binding. They take part in the clash check, as the
    // alias cases below show.
    EXPECT_EQ(find_binding("draw.freedraw")->aliases, (std::vector<std::string>{"X", "7"}));
}

TEST(ShortcutCatalog, ChordSpellingsAreOneChord) {
    auto space = parse_chord("Super+Space");
    ASSERT_TRUE(space.ok() && space->has_value());
    // Case, the name used for the modifier and surrounding blanks make no difference. The last
    // text starts with an em space in UTF-8, so trimming has to cover more than ASCII blanks.
    for (const char* text : {"super+space", "Cmd+Space", " Super+Space ", "\xE2\x80\x83Super + space\t"}) {
        auto c = parse_chord(text);
        ASSERT_TRUE(c.ok()) << text;
        EXPECT_EQ(**c, **space) << text;
    }
    // The order of the modifiers does not matter, and a key may be given by its short name or its
    // key code name.
    EXPECT_EQ(**parse_chord("Super+Shift+R"), **parse_chord("shift+cmd+r"));
    EXPECT_EQ(**parse_chord("Super+Shift+R"), **parse_chord("Command+Shift+KeyR"));
    EXPECT_EQ(**parse_chord("Alt+NumPlus"), **parse_chord("Option+NumpadAdd"));
    // Blank text is a success without a chord. An empty setting disables a shortcut this way and
    // is no error.
    auto empty = parse_chord("  ");
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->has_value());
    // These are modifiers without a key, empty parts between plus signs, two keys and an unknown
    // key. They share one sentence, to which the later check adds the name of the binding.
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
    // Defaults go in first so that the changes win. An unknown id is added to the map rather than
    // dropped, and that is how "nope" reaches the check.
    std::map<std::string, std::string> all;
    for (const auto& b : shortcut_catalog()) all[b.id] = b.default_chord;
    for (const auto& [id, chord] : changes) all[id] = chord;
    return all;
}

TEST(ShortcutCatalog, ValidationSentences) {
    const std::string reserved = "That shortcut belongs to macOS or the editor. Choose another combination.";
    const std::string modifier = "Hold Command, Control, or Option with another key.";
    // A global chord needs a modifier other than Shift. Drawing and annotation tools may use a
    // bare letter, but " Y" is refused although blanks are trimmed when a chord is read, so that
    // exception looks at the text as written. Image on "1" hits an alias of the selection tool;
    // once selection is set to "S" its aliases no longer count. Reserved chords and clashes are
    // compared as chords, so "cmd+comma" and "alt+keyi" are caught.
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
            // The error may only be read after this has made sure there is one.
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error().message, c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace kova_desktop::utility

namespace kova_desktop::utility {
namespace {

// Every default binding through the chord rule: the catalogue's chord, the
// keys a Linux user presses, and how they are shown.
TEST(LinuxChordRule, EveryDefaultBinding) {
    struct Row {
        const char* id;
        const char* spec;
        const char* shown;
    };
    // Super stays Super where the scope is global, as in Super+Space, and becomes Ctrl inside the
    // application's windows, as in Super+K to Ctrl+K. Chords with neither Super nor Control look
    // the same in both columns.
    const Row table[] = {
        {"hotkey", "Super+Space", "Super+Space"},
        {"screenshotHotkey", "Super+Shift+R", "Super+Shift+R"},
        {"textboxHotkey", "Super+Alt+B", "Super+Alt+B"},
        {"drawHotkey", "Super+Alt+Shift+D", "Super+Alt+Shift+D"},
        {"pane.root", "Alt+A", "Alt+A"},
        {"pane.clipboard", "Alt+C", "Alt+C"},
        {"pane.chat", "Alt+I", "Alt+I"},
        {"pane.links", "Alt+Q", "Alt+Q"},
        {"pane.textbox", "Alt+T", "Alt+T"},
        {"pane.screenshot", "Alt+H", "Alt+H"},
        {"pane.draw", "Alt+D", "Alt+D"},
        {"pane.settings", "Alt+S", "Alt+S"},
        {"actions", "Super+K", "Ctrl+K"},
        {"promote", "Super+J", "Ctrl+J"},
        {"draw.selection", "V", "V"},
        {"annotate.rectangle", "R", "R"},
        {"draw.diamond", "D", "D"},
        {"draw.ellipse", "O", "O"},
        {"annotate.arrow", "A", "A"},
        {"draw.line", "L", "L"},
        {"draw.freedraw", "P", "P"},
        {"draw.text", "T", "T"},
        {"draw.image", "9", "9"},
        {"draw.eraser", "E", "E"},
        {"draw.hand", "H", "H"},
        {"annotate.save", "Super+S", "Ctrl+S"},
        {"annotate.finish", "Super+Shift+C", "Ctrl+Shift+C"},
    };
    std::size_t with_default = 0;
    for (const auto& b : shortcut_catalog()) with_default += !b.default_chord.empty();
    // Without this comparison a new binding with a default chord could be added and never checked,
    // since the loop below only visits the table.
    EXPECT_EQ(std::size(table), with_default) << "every binding with a default chord has a row";
    for (const auto& row : table) {
        const Binding* binding = find_binding(row.id);
        ASSERT_NE(binding, nullptr) << row.id;
        EXPECT_EQ(binding->default_chord, row.spec) << row.id;
        auto chord = parse_chord(binding->default_chord);
        ASSERT_TRUE(chord.ok() && chord->has_value()) << row.id;
        // The scope comes from the binding and not from the chord, so the same chord text can give
        // different Linux keys.
        EXPECT_EQ(chord_label(linux_chord(**chord, scope_of(*binding))), row.shown) << row.id;
    }
}

TEST(LinuxChordRule, ControlWithCommandInsideOurWindows) {
    // The chord is dereferenced unchecked, so this helper is only for texts that parse.
    auto label = [](const char* text, ChordScope scope) { return chord_label(linux_chord(**parse_chord(text), scope)); };
    // Full screen has its own Linux key; other pairs take Super for Control.
    EXPECT_EQ(label("Control+Super+F", ChordScope::window), "F11");
    // In a window Super turns into Ctrl. If Control stayed as it was, both would fall on one key,
    // so Control moves to Super and the chord keeps two modifiers.
    EXPECT_EQ(label("Control+Super+Y", ChordScope::window), "Super+Ctrl+Y");
    EXPECT_EQ(label("Control+Super+Y", ChordScope::global), "Super+Ctrl+Y");
    // Control+Enter and Super+Enter end on the same Linux key in a window. Two chords that differ
    // in the catalogue can therefore meet after the translation.
    EXPECT_EQ(label("Control+Enter", ChordScope::window), "Ctrl+Enter");
    EXPECT_EQ(label("Super+Enter", ChordScope::window), "Ctrl+Enter");
    EXPECT_EQ(label("Super+Shift+Equal", ChordScope::window), "Ctrl+Shift+=");
    EXPECT_EQ(label("Alt+ArrowUp", ChordScope::window), "Alt+Up");
    // Global chords keep Super, whatever else they hold.
    LinuxChord capture = linux_chord(**parse_chord("Super+Shift+R"), ChordScope::global);
    // The fields are checked directly here, since a label would not show which flag produced it.
    EXPECT_TRUE(capture.super && capture.shift && !capture.control && !capture.alt);
    EXPECT_EQ(capture.key, "R");
}

}  // namespace
}  // namespace kova_desktop::utility
