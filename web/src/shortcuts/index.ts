// The shortcut catalogue, its chord helpers and the components that show
// and record shortcuts; shared by the settings views, the launcher and the
// drawing canvas.
export { findShortcut, RESERVED_CHORDS, SHORTCUT_CATALOG } from "./catalog";
export type { ShortcutChoices, ShortcutEntry, ShortcutScope } from "./catalog";
export {
  chordAria,
  chordFor,
  chordFromKeyEvent,
  chordLabel,
  chordScopeOf,
  isReservedChord,
  matchesChord,
  normalizeChord,
  sameChord,
  shortcutConflict,
} from "./chords";
export type { ChordScope, KeyPress } from "./chords";
export { isFreeKeyTarget, matchesShortcut } from "./keyTargets";
export { handleToolKey } from "./toolKeys";
export { SHORTCUT_GROUPS } from "./groups";
export type { ShortcutGroup } from "./groups";
export { ShortcutIcon, shortcutIcon } from "./ShortcutIcon";
export type { IconName } from "./ShortcutIcon";
export { ShortcutRecorder } from "./ShortcutRecorder";
export type { ShortcutRecorderProps } from "./ShortcutRecorder";
export { ShortcutSettings } from "./ShortcutSettings";
export type { ShortcutRequest, ShortcutSectionSettings, ShortcutSettingsProps } from "./ShortcutSettings";
export { ShortcutDialog } from "./ShortcutDialog";
export type { ShortcutDialogProps } from "./ShortcutDialog";
