import { describe, expect, it } from "vitest";
import { RESERVED_CHORDS, SHORTCUT_CATALOG } from "./catalog";
import {
  chordAria,
  chordBadge,
  chordFor,
  chordFromKeyEvent,
  chordGlyphs,
  isReservedChord,
  matchesChord,
  normalizeChord,
  shortcutConflict,
  type KeyPress,
} from "./chords";

const press = (code: string, mods: Partial<KeyPress> = {}, key = ""): KeyPress => ({
  code,
  key,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe("the catalogue data", () => {
  it("has the 36 entries in order, 12 of them global, and 29 reserved chords", () => {
    expect(SHORTCUT_CATALOG).toHaveLength(36);
    expect(SHORTCUT_CATALOG.filter((entry) => entry.global)).toHaveLength(12);
    expect(SHORTCUT_CATALOG[0]).toMatchObject({ id: "hotkey", default: "Super+Space" });
    expect(SHORTCUT_CATALOG.at(-1)).toMatchObject({ id: "annotate.finish", default: "Super+Shift+C" });
    expect(RESERVED_CHORDS).toHaveLength(29);
  });
});

describe("chordFor", () => {
  it.each([
    ["a stored chord", { shortcuts: { hotkey: "Alt+Space" } }, "hotkey", "Alt+Space"],
    ["a stored empty chord (unassigned)", { shortcuts: { hotkey: "" } }, "hotkey", ""],
    ["the default when absent", { shortcuts: {} }, "hotkey", "Super+Space"],
    ["the default without settings", null, "draw.freedraw", "P"],
    ["an empty default", { shortcuts: {} }, "chatHotkey", ""],
    ["nothing for an unknown id", { shortcuts: {} }, "nope", ""],
    ["no inherited names", { shortcuts: {} }, "constructor", ""],
  ])("%s", (_, settings, id, chord) => {
    expect(chordFor(settings, id)).toBe(chord);
  });
});

describe("normalizeChord", () => {
  it.each([
    ["Command+Shift+r", "Super+Shift+R"],
    ["cmd+shift+R", "Shift+Super+R"],
    ["Option+Space", "Alt+Space"],
    ["ctrl+Super+f", "Control+Super+F"],
  ])("%s equals %s", (a, b) => {
    expect(normalizeChord(a)).toBe(normalizeChord(b));
  });

  it("keeps different chords apart and the empty chord empty", () => {
    expect(normalizeChord("Super+R")).not.toBe(normalizeChord("Super+Shift+R"));
    expect(normalizeChord("")).toBe("");
    expect(normalizeChord("Shift+Super+R")).toBe("r+shift+super");
  });
});

describe("isReservedChord", () => {
  it.each([
    ["Super+Q", true],
    ["command+q", true],
    ["Shift+Super+Tab", true],
    ["Enter+Control", true],
    ["Super+K", false],
    ["", false],
  ])("%s → %s", (chord, reserved) => {
    expect(isReservedChord(chord)).toBe(reserved);
  });
});

describe("shortcutConflict", () => {
  const defaults = { shortcuts: {} };
  it.each([
    ["nothing for the empty chord", defaults, "hotkey", "", null],
    ["a reserved chord", defaults, "hotkey", "Command+Q", "That shortcut belongs to macOS or the editor. Choose another combination."],
    ["another entry's default", defaults, "chatHotkey", "super+space", "Already assigned to Open launcher. Clear its binding first."],
    ["its own chord is no conflict", defaults, "hotkey", "Super+Space", null],
    ["an alias of a tool at its default", defaults, "annotate.rectangle", "1", "Already assigned to Selection tool. Clear its binding first."],
    ["an alias freed by reassigning its tool", { shortcuts: { "draw.selection": "G" } }, "annotate.rectangle", "1", null],
    ["a chord freed by clearing it", { shortcuts: { hotkey: "" } }, "chatHotkey", "Super+Space", null],
    ["a changed chord", { shortcuts: { "pane.chat": "Alt+X" } }, "pane.root", "Alt+X", "Already assigned to AI Chat. Clear its binding first."],
    ["entries of every kind take part", defaults, "hotkey", "Super+Shift+C", "Already assigned to Finish annotation. Clear its binding first."],
    ["a free chord", defaults, "chatHotkey", "Super+Alt+I", null],
  ])("%s", (_, settings, id, chord, conflict) => {
    expect(shortcutConflict(settings, id, chord)).toBe(conflict);
  });
});

describe("chordFromKeyEvent", () => {
  it.each([
    ["Super is the meta key", press("KeyR", { metaKey: true, shiftKey: true }), false, "Shift+Super+R"],
    ["modifiers in order", press("KeyK", { metaKey: true, altKey: true, ctrlKey: true, shiftKey: true }), false, "Control+Alt+Shift+Super+K"],
    ["Option with Shift", press("KeyR", { altKey: true, shiftKey: true }), true, "Alt+Shift+R"],
    ["a plain letter as a tool key", press("KeyR"), true, "R"],
    ["a plain digit as a tool key", press("Digit2"), true, "2"],
    ["no plain key without tool keys", press("KeyR"), false, null],
    ["no Shift+letter as a tool key", press("KeyR", { shiftKey: true }), true, null],
    ["no plain named key", press("Space"), true, null],
    ["arrows", press("ArrowUp", { ctrlKey: true }), false, "Control+Up"],
    ["named keys as they are", press("BracketLeft", { metaKey: true }), false, "Super+BracketLeft"],
    ["function keys", press("F13", { altKey: true }), false, "Alt+F13"],
    ["no F25", press("F25", { altKey: true }), false, null],
    ["an unknown code", press("NumpadEnter", { metaKey: true }), false, null],
    ["the physical key, not the typed character", press("KeyR", { altKey: true }, "®"), false, "Alt+R"],
  ])("%s", (_, event, allowToolKey, chord) => {
    expect(chordFromKeyEvent(event, allowToolKey)).toBe(chord);
  });
});

describe("matchesChord", () => {
  it.each([
    ["the same chord in another order", press("KeyR", { metaKey: true, shiftKey: true }), "Command+Shift+r", false, true],
    ["another chord", press("KeyR", { metaKey: true }), "Super+Shift+R", false, false],
    ["an empty chord never", press("KeyR"), "", true, false],
    ["a tool key", press("KeyV"), "V", true, true],
    ["a tool key where none are allowed", press("KeyV"), "V", false, false],
    ["a press without a code, by its letter", press("", { metaKey: true }, "k"), "Super+K", false, true],
    ["a press without a code or a letter", press("", { metaKey: true }, "1"), "Super+1", false, false],
  ])("%s", (_, event, chord, allowToolKey, matches) => {
    expect(matchesChord(event, chord, allowToolKey)).toBe(matches);
  });
});

describe("glyph and accessible forms", () => {
  it.each([
    ["Super+Space", "⌘ Space", "⌘Space", "Meta+Space"],
    ["Control+Alt+Shift+Super+K", "⌃ ⌥ ⇧ ⌘ K", "⌃⌥⇧⌘K", "Control+Alt+Shift+Meta+K"],
    ["Command+Option+Enter", "⌘ ⌥ ↩", "⌘⌥↩", "Meta+Alt+Enter"],
    ["Ctrl+Up", "⌃ ↑", "⌃↑", "Ctrl+Up"],
    ["Alt+Backquote", "⌥ `", "⌥`", "Alt+Backquote"],
    ["Super+BracketLeft", "⌘ [", "⌘[", "Meta+BracketLeft"],
    ["Shift+Minus", "⇧ −", "⇧−", "Shift+Minus"],
    ["Alt+Backslash", "⌥ \\", "⌥\\", "Alt+Backslash"],
    ["Super+Backspace", "⌘ ⌫", "⌘⌫", "Meta+Backspace"],
    ["F5", "F5", "F5", "F5"],
  ])("%s", (chord, glyphs, badge, aria) => {
    expect(chordGlyphs(chord)).toBe(glyphs);
    expect(chordBadge(chord)).toBe(badge);
    expect(chordAria(chord)).toBe(aria);
  });

  it("gives nothing for an empty chord", () => {
    expect(chordGlyphs("")).toBe("");
    expect(chordAria("")).toBeUndefined();
  });
});
