// Chord texts ("Super+Shift+R"): the chord in force for an entry, equality
// regardless of order, case and the other spellings of a modifier, conflicts,
// and chords from key presses, all through the one chord rule of linuxChord.ts.

import { findShortcut, RESERVED_CHORDS, SHORTCUT_CATALOG, type ShortcutChoices } from "./catalog";
import { catalogueChordOf, linuxChord, sameKeys, type ChordScope, type LinuxChord } from "./linuxChord";

export { chordAriaKeys as chordAria, chordLabel } from "./linuxChord";
export type { ChordScope } from "./linuxChord";

/** Global shortcuts act from anywhere; every other entry inside our windows. */
export function chordScopeOf(id: string): ChordScope {
  return findShortcut(id)?.global ? "global" : "window";
}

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

/** What the chord helpers read of a key press; Super arrives as metaKey. */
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

/** The keys held and pressed, read from the physical key; null for keys chords do not use. */
function pressedKeys(code: string, press: KeyPress): LinuxChord | null {
  const key = keyNameOfCode(code);
  if (!key) return null;
  return { super: press.metaKey, ctrl: press.ctrlKey, alt: press.altKey, shift: press.shiftKey, key };
}

const isToolKey = (keys: LinuxChord) => !keys.super && !keys.ctrl && !keys.alt && !keys.shift && /^[A-Z0-9]$/.test(keys.key);
const isFunctionKey = (key: string) => /^F[0-9]+$/.test(key);

/**
 * The catalogue chord of a key press in the scope, read from the physical
 * key so that a layout or Alt's special characters do not change it; null
 * when the press makes no chord (a plain key where tool keys are not
 * allowed, an unknown key, Super without Ctrl inside our windows).
 */
export function chordFromKeyEvent(event: KeyPress, allowToolKey: boolean, scope: ChordScope = "global"): string | null {
  const keys = pressedKeys(event.code, event);
  if (!keys) return null;
  if (!keys.super && !keys.ctrl && !keys.alt) return allowToolKey && isToolKey(keys) ? keys.key : null;
  return catalogueChordOf(keys, scope);
}

/**
 * Whether a key press in one of our windows is the chord; a press without a
 * key code is read from its letter.
 */
export function matchesChord(event: KeyPress, chord: string, allowToolKey: boolean): boolean {
  const wanted = linuxChord(chord, "window");
  if (!wanted) return false;
  const code = event.code || (/^[a-z]$/i.test(event.key) ? `Key${event.key.toUpperCase()}` : "");
  const pressed = pressedKeys(code, event);
  if (!pressed) return false;
  const plain = !pressed.super && !pressed.ctrl && !pressed.alt;
  if (plain && !isFunctionKey(pressed.key) && !(allowToolKey && isToolKey(pressed))) return false;
  return sameKeys(pressed, wanted);
}
