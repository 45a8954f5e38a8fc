// The shortcut catalogue as the launcher uses it: the chord of an entry,
// matching a key press, and the glyph and accessible forms of a chord. The
// catalogue is the same data file that the core registers from.

import catalogue from "../../../config/shortcut-catalog.json";
import type { UtilitySettings } from "./types";

interface CatalogueEntry {
  id: string;
  label: string;
  default: string;
}

const entries: readonly CatalogueEntry[] = catalogue as CatalogueEntry[];

export function chordFor(settings: Pick<UtilitySettings, "shortcuts">, id: string): string {
  const chosen = settings.shortcuts?.[id];
  if (typeof chosen === "string") return chosen;
  return entries.find((entry) => entry.id === id)?.default ?? "";
}

export function normalizeChord(chord: string): string {
  const names: Record<string, string> = { command: "super", cmd: "super", option: "alt", ctrl: "control" };
  return chord
    .toLowerCase()
    .split("+")
    .map((part) => names[part] ?? part)
    .sort()
    .join("+");
}

const KEY_NAMES = new Set([
  "Space", "Enter", "Tab", "Backspace", "Delete", "Home", "End", "PageUp", "PageDown", "Minus", "Equal",
  "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote", "Comma", "Period", "Slash", "Backquote",
]);

function keyName(code: string): string | null {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (/^Arrow(Up|Down|Left|Right)$/.test(code)) return code.slice(5);
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code) || KEY_NAMES.has(code)) return code;
  return null;
}

type KeyPress = Pick<KeyboardEvent, "code" | "key" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">;

/** The chord a key press gives, or null. */
export function chordFromKeyEvent(event: KeyPress, allowToolKey: boolean): string | null {
  const code = event.code || (event.key.length === 1 && /[a-z]/i.test(event.key) ? `Key${event.key.toUpperCase()}` : "");
  const key = keyName(code);
  if (key === null) return null;
  if (!event.ctrlKey && !event.altKey && !event.metaKey) {
    return allowToolKey && !event.shiftKey && /^[A-Z0-9]$/.test(key) ? key : null;
  }
  const parts: string[] = [];
  if (event.ctrlKey) parts.push("Control");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  if (event.metaKey) parts.push("Super");
  return [...parts, key].join("+");
}

export function matchesChord(event: KeyPress, chord: string, allowToolKey = false): boolean {
  if (chord === "") return false;
  const pressed = chordFromKeyEvent(event, allowToolKey);
  return pressed !== null && normalizeChord(pressed) === normalizeChord(chord);
}

const GLYPHS: Record<string, string> = {
  Super: "⌘", Command: "⌘", Control: "⌃", Ctrl: "⌃", Alt: "⌥", Option: "⌥", Shift: "⇧", Space: "Space",
  Up: "↑", Down: "↓", Left: "←", Right: "→", Enter: "↩", Backspace: "⌫", Delete: "⌦", Minus: "−", Equal: "=",
  Slash: "/", Period: ".", Comma: ",", Semicolon: ";", Quote: "'", Backquote: "`", BracketLeft: "[",
  BracketRight: "]", Backslash: "\\",
};

export function chordGlyphs(chord: string): string {
  if (chord === "") return "";
  return chord
    .split("+")
    .map((part) => GLYPHS[part] ?? part)
    .join(" ");
}

/** The chord as an accessible key-shortcut attribute, or undefined when unassigned. */
export function chordAria(chord: string): string | undefined {
  if (chord === "") return undefined;
  return chord
    .split("+")
    .map((part) => (part === "Super" || part === "Command" ? "Meta" : part === "Option" ? "Alt" : part))
    .join("+");
}
