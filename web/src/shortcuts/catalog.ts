// The one catalogue of keyboard shortcuts and the chords no entry may take.
// The core reads the same data files, so both sides agree on every entry,
// default and alias.

import catalogData from "../../../config/shortcut-catalog.json";
import reservedData from "../../../config/reserved-chords.json";

export type ShortcutScope = "draw" | "annotation";

export interface ShortcutEntry {
  id: string;
  label: string;
  /** The launcher page a global shortcut opens. */
  global?: string;
  /** The launcher pane the key selects. */
  pane?: string;
  scope?: ShortcutScope;
  /** The drawing tool of a tool key. */
  tool?: string;
  /** The default chord; empty when unassigned by default. */
  default: string;
  /** Further tool keys that act like the default while it is in force. */
  aliases?: readonly string[];
}

/** What the chord helpers read of the launcher settings record. */
export interface ShortcutChoices {
  shortcuts?: Readonly<Record<string, string>> | null;
}

export const SHORTCUT_CATALOG: readonly ShortcutEntry[] = catalogData as ShortcutEntry[];
export const RESERVED_CHORDS: readonly string[] = reservedData;

export function findShortcut(id: string): ShortcutEntry | undefined {
  return SHORTCUT_CATALOG.find((entry) => entry.id === id);
}
