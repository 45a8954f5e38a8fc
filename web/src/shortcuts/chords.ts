// Chord texts ("Super+Shift+R"): the chord in force for an entry, equality
// regardless of order, case and the other spellings of a modifier, conflicts,
// chords from key presses, and the glyph and accessible forms.

import { findShortcut, RESERVED_CHORDS, SHORTCUT_CATALOG, type ShortcutChoices } from "./catalog";

/** The chord stored for the id, else the entry's default, else the empty text. */
export function chordFor(settings: ShortcutChoices | null | undefined, id: string): string {
  const stored = settings?.shortcuts;
  if (stored && Object.hasOwn(stored, id)) {
    const chord = stored[id];
    if (typeof chord === "string") return chord;
  }
  return findShortcut(id)?.default ?? "";
}

const MODIFIER_SPELLINGS: Record<string, string> = { command: "super", cmd: "super", option: "alt", ctrl: "control" };

/** The comparable form: lower case, one spelling per modifier, parts sorted. */
export function normalizeChord(chord: string): string {
  if (!chord) return "";
  return chord
    .toLowerCase()
    .split("+")
    .map((part) => MODIFIER_SPELLINGS[part] ?? part)
    .sort()
    .join("+");
}

export function sameChord(a: string, b: string): boolean {
  return normalizeChord(a) === normalizeChord(b);
}

const reservedForms = new Set(RESERVED_CHORDS.map(normalizeChord));

export function isReservedChord(chord: string): boolean {
  return chord !== "" && reservedForms.has(normalizeChord(chord));
}

export const RESERVED_CONFLICT = "That shortcut belongs to macOS or the editor. Choose another combination.";

/**
 * Why the chord cannot be given to the entry `id`, or null when it can. An
 * alias counts as taken while its entry still uses its default chord.
 */
export function shortcutConflict(settings: ShortcutChoices | null | undefined, id: string, chord: string): string | null {
  if (!chord) return null;
  if (isReservedChord(chord)) return RESERVED_CONFLICT;
  const wanted = normalizeChord(chord);
  for (const entry of SHORTCUT_CATALOG) {
    if (entry.id === id) continue;
    const current = chordFor(settings, entry.id);
    const taken =
      (current !== "" && normalizeChord(current) === wanted) ||
      (sameChord(current, entry.default) && (entry.aliases ?? []).some((alias) => normalizeChord(alias) === wanted));
    if (taken) return `Already assigned to ${entry.label}. Clear its binding first.`;
  }
  return null;
}

/** What the chord helpers read of a key press. */
export type KeyPress = Pick<KeyboardEvent, "code" | "key" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">;

const NAMED_KEYS = new Set([
  "Space", "Enter", "Tab", "Backspace", "Delete", "Home", "End", "PageUp", "PageDown", "Minus", "Equal",
  "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote", "Comma", "Period", "Slash", "Backquote",
]);
const ARROWS: Record<string, string> = { ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right" };

/** The chord key name of a physical key code, or null for keys chords do not use. */
export function keyNameOfCode(code: string): string | null {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1]!;
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1]!;
  if (ARROWS[code]) return ARROWS[code];
  if (NAMED_KEYS.has(code)) return code;
  const fn = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (fn) return code;
  return null;
}

function chordOf(code: string, press: KeyPress, allowToolKey: boolean): string | null {
  const key = keyNameOfCode(code);
  if (!key) return null;
  // The Super key (Command on a Mac keyboard) arrives as metaKey.
  if (!press.metaKey && !press.ctrlKey && !press.altKey) {
    return allowToolKey && !press.shiftKey && /^[A-Z0-9]$/.test(key) ? key : null;
  }
  const parts: string[] = [];
  if (press.ctrlKey) parts.push("Control");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  if (press.metaKey) parts.push("Super");
  parts.push(key);
  return parts.join("+");
}

/**
 * The chord of a key press, read from the physical key so that a layout or
 * Option's special characters do not change it; null when the press makes
 * no chord (a plain key where tool keys are not allowed, an unknown key).
 */
export function chordFromKeyEvent(event: KeyPress, allowToolKey: boolean): string | null {
  return chordOf(event.code, event, allowToolKey);
}

/** Whether the key press is the chord; a press without a key code is read from its letter. */
export function matchesChord(event: KeyPress, chord: string, allowToolKey: boolean): boolean {
  if (!chord) return false;
  const code = event.code || (/^[a-z]$/i.test(event.key) ? `Key${event.key.toUpperCase()}` : "");
  const pressed = chordOf(code, event, allowToolKey);
  return pressed !== null && normalizeChord(pressed) === normalizeChord(chord);
}

const GLYPHS: Record<string, string> = {
  Super: "⌘", Command: "⌘", Control: "⌃", Ctrl: "⌃", Alt: "⌥", Option: "⌥", Shift: "⇧",
  Space: "Space", Up: "↑", Down: "↓", Left: "←", Right: "→", Enter: "↩", Backspace: "⌫", Delete: "⌦",
  Minus: "−", Equal: "=", Slash: "/", Period: ".", Comma: ",", Semicolon: ";", Quote: "'", Backquote: "`",
  BracketLeft: "[", BracketRight: "]", Backslash: "\\",
};

/** The chord as key glyphs separated by spaces ("⌘ ⇧ R"). */
export function chordGlyphs(chord: string): string {
  if (!chord) return "";
  return chord
    .split("+")
    .map((part) => GLYPHS[part] ?? part)
    .join(" ");
}

/** The glyphs without spaces, as sidebar badges show them ("⌘⇧R"). */
export function chordBadge(chord: string): string {
  return chordGlyphs(chord).replaceAll(" ", "");
}

const ARIA_NAMES: Record<string, string> = { Super: "Meta", Command: "Meta", Option: "Alt" };

/** The chord for an aria-keyshortcuts attribute, or undefined when there is none. */
export function chordAria(chord: string): string | undefined {
  if (!chord) return undefined;
  return chord
    .split("+")
    .map((part) => ARIA_NAMES[part] ?? part)
    .join("+");
}
