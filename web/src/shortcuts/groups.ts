// The keyboard-shortcuts section's four groups and what each lists.

import { findShortcut, SHORTCUT_CATALOG, type ShortcutEntry } from "./catalog";
import { chordLabel } from "./linuxChord";

// Chords that the texts below name, as the keys bound on this desktop.
const inWindow = (chord: string) => chordLabel(chord, "window");
const CAPTURE_CHORD = chordLabel(findShortcut("screenshotHotkey")?.default ?? "", "global");
const FULL_SCREEN = inWindow("Control+Super+F");

export type ShortcutGroup = "From anywhere" | "Inside the launcher" | "Draw & annotation" | "Editor & system keys";

export const SHORTCUT_GROUPS: readonly { name: ShortcutGroup; short: string }[] = [
  { name: "From anywhere", short: "Global" },
  { name: "Inside the launcher", short: "Launcher" },
  { name: "Draw & annotation", short: "Draw tools" },
  { name: "Editor & system keys", short: "Reference" },
];

// The two screenshot shortcuts open the capture editor, so they also show
// beside its keys.
const SCREENSHOT_SHORTCUTS = new Set(["screenshotHotkey", "reopenScreenshotHotkey"]);

export function entriesOf(group: ShortcutGroup): ShortcutEntry[] {
  switch (group) {
    case "From anywhere":
      return SHORTCUT_CATALOG.filter((entry) => entry.global);
    case "Inside the launcher":
      return SHORTCUT_CATALOG.filter((entry) => !entry.global && !entry.scope);
    case "Draw & annotation":
      return SHORTCUT_CATALOG.filter((entry) => entry.scope || SCREENSHOT_SHORTCUTS.has(entry.id));
    case "Editor & system keys":
      return [];
  }
}

export const GROUP_HELP: Partial<Record<ShortcutGroup, string>> = {
  "From anywhere":
    `These work across apps while the launcher is enabled. If Shottr already uses ${CAPTURE_CHORD}, release its shortcut in Shottr or choose another here.`,
  "Draw & annotation": "Tool keys work in Draw and Screenshot. Changing a tool key also replaces its alternate keys.",
  "Inside the launcher": `These work while the launcher is focused. macOS also provides ${FULL_SCREEN} for full screen.`,
};

export const REFERENCE_KEYS: readonly [string, string][] = [
  ["Search results", "↑ / ↓ to select, ↩ to open. Type a calculation and press ↩ to copy the answer."],
  [
    "Zazuv AR",
    `Tab from search opens Zazuv AR. Return sends inline. In the chat window, ${inWindow("Super+Enter")} sends and Return starts a new line. During a reply, the same send shortcut queues your next question. Choose Steer now to interrupt.`,
  ],
  ["Clipboard History", "↑ / ↓ to select an item, ↩ to paste."],
  [
    "Screenshot",
    "Capture & annotate area starts a new screenshot. Esc cancels a selection, then hides the editor for later. Switch back to Kova with Alt+Tab to resume.",
  ],
  ["Screen recording", "Choose Stop and Save Recording in the Kova menu bar. The area shortcut leaves recording running."],
  ["Draw", "Change drawing tools under Draw & annotation. Draw’s Help lists additional editor commands."],
  [
    "Text editing",
    `${inWindow("Super+Z")} undo, ${inWindow("Super+Shift+Z")} redo, ${inWindow("Super+X")} cut, ${inWindow("Super+C")} copy, ${inWindow("Super+V")} paste, ${inWindow("Super+A")} select all.`,
  ],
  ["Windows", `Esc dismisses the launcher. ${FULL_SCREEN} toggles full screen. See Kova’s menu bar for window and view commands.`],
];
