// The front end's half of the one chord rule, stated once in the core's
// utility/shortcuts/linux_chord.hpp: stored chords keep the catalogue's
// Command ("Super+K"), which is Ctrl inside our windows and Super in global
// chords; chords are shown with Linux key names.

/** Global chords are grabbed for the whole desktop; window chords are read by our own pages. */
export type ChordScope = "global" | "window";

/** The keys a Linux user holds and presses. */
export interface LinuxChord {
  super: boolean;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  /** The key's chord name: "K", "Space", "Up", "F11". */
  key: string;
}

interface CatalogueChord {
  control: boolean;
  command: boolean;
  option: boolean;
  shift: boolean;
  key: string;
}

const COMMAND_SPELLINGS = new Set(["super", "cmd", "command", "meta", "cmdorctrl", "cmdorcontrol", "commandorctrl", "commandorcontrol"]);
const KEY_SPELLINGS: Record<string, string> = {
  arrowup: "Up", arrowdown: "Down", arrowleft: "Left", arrowright: "Right",
  up: "Up", down: "Down", left: "Left", right: "Right", esc: "Escape", escape: "Escape", return: "Enter",
};

/** One spelling per key: "KeyR" and "r" are "R", "ArrowUp" is "Up". */
export function canonicalKey(key: string): string {
  const lower = key.toLowerCase();
  if (KEY_SPELLINGS[lower]) return KEY_SPELLINGS[lower];
  const letter = /^(?:key)?([a-z])$/.exec(lower);
  if (letter) return letter[1]!.toUpperCase();
  const digit = /^(?:digit)?([0-9])$/.exec(lower);
  if (digit) return digit[1]!;
  const fn = /^f([0-9]{1,2})$/.exec(lower);
  if (fn) return `F${fn[1]}`;
  return key;
}

function readChord(chord: string): CatalogueChord | null {
  if (!chord) return null;
  const out: CatalogueChord = { control: false, command: false, option: false, shift: false, key: "" };
  for (const raw of chord.split("+")) {
    const part = raw.trim().toLowerCase();
    if (part === "shift") out.shift = true;
    else if (part === "control" || part === "ctrl") out.control = true;
    else if (part === "alt" || part === "option") out.option = true;
    else if (COMMAND_SPELLINGS.has(part)) out.command = true;
    else if (part) out.key = canonicalKey(raw.trim());
  }
  return out.key ? out : null;
}

/** Window chords of Control+Command for which Linux has a key of its own. */
function linuxKeyFor(chord: CatalogueChord): string | null {
  if (chord.control && chord.command && !chord.option && !chord.shift && chord.key === "F") return "F11";
  return null;
}

/** The keys a catalogue chord stands for in the scope; null for the empty chord. */
export function linuxChord(chord: string, scope: ChordScope): LinuxChord | null {
  const read = readChord(chord);
  if (!read) return null;
  const base = { alt: read.option, shift: read.shift, key: read.key };
  if (scope === "global") return { ...base, super: read.command, ctrl: read.control };
  if (read.control && read.command) {
    const key = linuxKeyFor(read);
    if (key) return { super: false, ctrl: false, alt: false, shift: false, key };
    return { ...base, super: true, ctrl: true };
  }
  return { ...base, super: false, ctrl: read.control || read.command };
}

const KEY_LABELS: Record<string, string> = {
  Escape: "Esc", PageUp: "Page Up", PageDown: "Page Down", PrintScreen: "Print", Backquote: "`", Backslash: "\\",
  BracketLeft: "[", BracketRight: "]", Comma: ",", Equal: "=", Minus: "-", Period: ".", Quote: "'", Semicolon: ";",
  Slash: "/",
};

function modifierNames(chord: LinuxChord, names: { super: string; ctrl: string }): string[] {
  const parts: string[] = [];
  if (chord.super) parts.push(names.super);
  if (chord.ctrl) parts.push(names.ctrl);
  if (chord.alt) parts.push("Alt");
  if (chord.shift) parts.push("Shift");
  return parts;
}

/** The chord as a Linux user reads it ("Ctrl+K", "Super+Shift+R"); empty for the empty chord. */
export function chordLabel(chord: string, scope: ChordScope): string {
  const keys = linuxChord(chord, scope);
  if (!keys) return "";
  return [...modifierNames(keys, { super: "Super", ctrl: "Ctrl" }), KEY_LABELS[keys.key] ?? keys.key].join("+");
}

/** The chord for an aria-keyshortcuts attribute (Super is "Meta" there), or undefined. */
export function chordAriaKeys(chord: string, scope: ChordScope): string | undefined {
  const keys = linuxChord(chord, scope);
  if (!keys) return undefined;
  return [...modifierNames(keys, { super: "Meta", ctrl: "Control" }), keys.key].join("+");
}

/**
 * The catalogue chord to store for keys a user pressed in the scope: the
 * rule read backwards. Null when the keys stand for no catalogue chord (Super
 * without Ctrl inside our windows).
 */
export function catalogueChordOf(keys: LinuxChord, scope: ChordScope): string | null {
  const parts: string[] = [];
  if (scope === "global") {
    if (keys.ctrl) parts.push("Control");
    if (keys.alt) parts.push("Alt");
    if (keys.shift) parts.push("Shift");
    if (keys.super) parts.push("Super");
  } else {
    if (keys.super && !keys.ctrl) return null;
    if (keys.super) parts.push("Control");
    if (keys.alt) parts.push("Alt");
    if (keys.shift) parts.push("Shift");
    if (keys.ctrl) parts.push("Super");
  }
  parts.push(keys.key);
  return parts.join("+");
}

export function sameKeys(a: LinuxChord, b: LinuxChord): boolean {
  return a.super === b.super && a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift && canonicalKey(a.key) === canonicalKey(b.key);
}
