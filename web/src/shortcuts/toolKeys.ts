// Tool keys of the drawing canvas. An entry at its default is left to the
// canvas's own key handling (unless asked to take defaults); a reassigned
// tool takes its new key, and its old default and aliases are swallowed so
// they no longer reach the canvas.

import { SHORTCUT_CATALOG, type ShortcutChoices } from "./catalog";
import { chordFor, matchesChord, sameChord, type KeyPress } from "./chords";
import { isFreeKeyTarget, type KeyTargetEvent } from "./keyTargets";

export type ToolKeyEvent = KeyPress &
  KeyTargetEvent &
  Pick<KeyboardEvent, "repeat" | "preventDefault" | "stopPropagation"> & { stopImmediatePropagation?: () => void };

function stop(event: ToolKeyEvent): void {
  event.preventDefault();
  event.stopPropagation();
  event.stopImmediatePropagation?.();
}

/** Handles a tool key; true when the press was taken (and stopped). */
export function handleToolKey(
  event: ToolKeyEvent,
  settings: ShortcutChoices | null | undefined,
  setTool: (tool: string) => void,
  takeDefaults: boolean,
): boolean {
  if (!isFreeKeyTarget(event)) return false;
  const modified = event.ctrlKey || event.altKey || event.shiftKey || event.metaKey;
  const plain = !modified && event.key.length === 1 ? event.key.toUpperCase() : null;
  let swallow = false;
  for (const entry of SHORTCUT_CATALOG) {
    if (!entry.tool) continue;
    const current = chordFor(settings, entry.id);
    const atDefault = sameChord(current, entry.default);
    if (atDefault && !takeDefaults) continue;
    const aliases = entry.aliases ?? [];
    if (matchesChord(event, current, true) || (atDefault && plain !== null && aliases.includes(plain))) {
      stop(event);
      if (!event.repeat) setTool(entry.tool);
      return true;
    }
    if (plain !== null && (plain === entry.default || aliases.includes(plain))) swallow = true;
  }
  if (swallow) stop(event);
  return swallow;
}
