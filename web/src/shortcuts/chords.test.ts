import { describe, expect, it } from "vitest";
import { RESERVED_CHORDS, SHORTCUT_CATALOG } from "./catalog";
import {
  chordAria,
  chordFor,
  chordFromKeyEvent,
  chordLabel,
  chordScopeOf,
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

describe("the chord rule for every default binding", () => {
  // catalogue chord → the keys pressed on this desktop → how they are shown
  it.each([
    ["hotkey", "Super+Space", "Super+Space"],
    ["screenshotHotkey", "Super+Shift+R", "Super+Shift+R"],
    ["textboxHotkey", "Super+Alt+B", "Super+Alt+B"],
    ["drawHotkey", "Super+Alt+Shift+D", "Super+Alt+Shift+D"],
    ["pane.root", "Alt+A", "Alt+A"],
    ["pane.clipboard", "Alt+C", "Alt+C"],
    ["pane.chat", "Alt+I", "Alt+I"],
    ["pane.links", "Alt+Q", "Alt+Q"],
    ["pane.textbox", "Alt+T", "Alt+T"],
    ["pane.screenshot", "Alt+H", "Alt+H"],
    ["pane.draw", "Alt+D", "Alt+D"],
    ["pane.settings", "Alt+S", "Alt+S"],
    ["actions", "Super+K", "Ctrl+K"],
    ["promote", "Super+J", "Ctrl+J"],
    ["draw.selection", "V", "V"],
    ["annotate.rectangle", "R", "R"],
    ["draw.diamond", "D", "D"],
    ["draw.ellipse", "O", "O"],
    ["annotate.arrow", "A", "A"],
    ["draw.line", "L", "L"],
    ["draw.freedraw", "P", "P"],
    ["draw.text", "T", "T"],
    ["draw.image", "9", "9"],
    ["draw.eraser", "E", "E"],
    ["draw.hand", "H", "H"],
    ["annotate.save", "Super+S", "Ctrl+S"],
    ["annotate.finish", "Super+Shift+C", "Ctrl+Shift+C"],
  ])("%s: %s is %s", (id, chord, shown) => {
    expect(chordFor(null, id)).toBe(chord);
    expect(chordLabel(chord, chordScopeOf(id))).toBe(shown);
  });

  it("has a row for every binding with a default", () => {
    expect(SHORTCUT_CATALOG.filter((entry) => entry.default !== "")).toHaveLength(27);
  });

  it("gives Control with Command the Linux key, else Super", () => {
    expect(chordLabel("Control+Super+F", "window")).toBe("F11");
    expect(chordLabel("Control+Super+Y", "window")).toBe("Super+Ctrl+Y");
    expect(chordLabel("Control+Super+Y", "global")).toBe("Super+Ctrl+Y");
    expect(chordLabel("Super+Enter", "window")).toBe("Ctrl+Enter");
    expect(chordLabel("Control+Enter", "window")).toBe("Ctrl+Enter");
  });
});

describe("chordFromKeyEvent", () => {
  it.each([
    ["Super is the meta key", press("KeyR", { metaKey: true, shiftKey: true }), false, "Shift+Super+R"],
    ["modifiers in order", press("KeyK", { metaKey: true, altKey: true, ctrlKey: true, shiftKey: true }), false, "Control+Alt+Shift+Super+K"],
    ["Super with Ctrl keeps both", press("KeyY", { metaKey: true, ctrlKey: true }), false, "Control+Super+Y"],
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
  ])("global: %s", (_, event, allowToolKey, chord) => {
    expect(chordFromKeyEvent(event, allowToolKey, "global")).toBe(chord);
  });

  it.each([
    ["Ctrl is Command", press("KeyK", { ctrlKey: true }), "Super+K"],
    ["Ctrl with Shift", press("KeyC", { ctrlKey: true, shiftKey: true }), "Shift+Super+C"],
    ["Super with Ctrl is Control with Command", press("KeyY", { metaKey: true, ctrlKey: true }), "Control+Super+Y"],
    ["Super alone stands for nothing here", press("KeyY", { metaKey: true }), null],
    ["Alt as it is", press("KeyA", { altKey: true }), "Alt+A"],
  ])("window: %s", (_, event, chord) => {
    expect(chordFromKeyEvent(event, false, "window")).toBe(chord);
  });

  it("records what it shows: the recorded chord reads back as the keys pressed", () => {
    const chord = chordFromKeyEvent(press("KeyY", { metaKey: true, ctrlKey: true }), false, "window")!;
    expect(chordLabel(chord, "window")).toBe("Super+Ctrl+Y");
    const global = chordFromKeyEvent(press("KeyY", { metaKey: true, ctrlKey: true }), false, "global")!;
    expect(chordLabel(global, "global")).toBe("Super+Ctrl+Y");
  });
});

describe("matchesChord inside our windows", () => {
  it.each([
    ["Command is Ctrl", press("KeyK", { ctrlKey: true }), "Super+K", false, true],
    ["Super is not Command here", press("KeyK", { metaKey: true }), "Super+K", false, false],
    ["the same chord in another order", press("KeyC", { ctrlKey: true, shiftKey: true }), "Command+Shift+c", false, true],
    ["Shift makes another chord", press("KeyS", { ctrlKey: true, shiftKey: true }), "Super+S", false, false],
    ["Control with Command is Ctrl+Super", press("KeyY", { ctrlKey: true, metaKey: true }), "Control+Super+Y", false, true],
    ["full screen is F11", press("F11"), "Control+Super+F", false, true],
    ["not Ctrl+Super+F", press("KeyF", { ctrlKey: true, metaKey: true }), "Control+Super+F", false, false],
    ["Alt chords", press("KeyA", { altKey: true }), "Alt+A", false, true],
    ["an empty chord never", press("KeyR"), "", true, false],
    ["a tool key", press("KeyV"), "V", true, true],
    ["a tool key where none are allowed", press("KeyV"), "V", false, false],
    ["a press without a code, by its letter", press("", { ctrlKey: true }, "k"), "Super+K", false, true],
    ["a press without a code or a letter", press("", { ctrlKey: true }, "1"), "Super+1", false, false],
  ])("%s", (_, event, chord, allowToolKey, matches) => {
    expect(matchesChord(event, chord, allowToolKey)).toBe(matches);
  });
});

describe("shown and accessible forms", () => {
  it.each([
    ["Super+Space", "global", "Super+Space", "Meta+Space"],
    ["Control+Alt+Shift+Super+K", "global", "Super+Ctrl+Alt+Shift+K", "Meta+Control+Alt+Shift+K"],
    ["Command+Option+Enter", "window", "Ctrl+Alt+Enter", "Control+Alt+Enter"],
    ["Ctrl+Up", "window", "Ctrl+Up", "Control+Up"],
    ["Alt+Backquote", "window", "Alt+`", "Alt+Backquote"],
    ["Super+BracketLeft", "window", "Ctrl+[", "Control+BracketLeft"],
    ["Shift+Minus", "window", "Shift+-", "Shift+Minus"],
    ["Alt+Backslash", "window", "Alt+\\", "Alt+Backslash"],
    ["F5", "window", "F5", "F5"],
  ] as const)("%s (%s)", (chord, scope, shown, aria) => {
    expect(chordLabel(chord, scope)).toBe(shown);
    expect(chordAria(chord, scope)).toBe(aria);
  });

  it("gives nothing for an empty chord", () => {
    expect(chordLabel("", "window")).toBe("");
    expect(chordAria("", "global")).toBeUndefined();
  });
});
