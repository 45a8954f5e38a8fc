// Whether a key press is free for a shortcut: not handled yet, not part of
// text composition, no modal open, and not typed into a field or a dialog.

import { chordFor, matchesChord } from "./chords";
import type { ShortcutChoices } from "./catalog";

/** What the target check reads of a key event. */
export type KeyTargetEvent = Pick<KeyboardEvent, "defaultPrevented" | "isComposing" | "target"> & {
  composedPath?: () => EventTarget[];
};

// The drawing canvas's colour and font pickers are popovers marked as modal
// dialogs, and so are the rows of colours that its properties panel always
// shows; keys still belong to the canvas while they are there.
const CANVAS_PICKER = ".excalidraw [data-prevent-outside-click], .excalidraw .color-picker-container";

function isCanvasPicker(element: Element): boolean {
  return element.matches(CANVAS_PICKER);
}

function modalOpen(doc: Document): boolean {
  if (doc.querySelector("dialog[open]")) return true;
  if (doc.querySelector('[role="alertdialog"]')) return true;
  return Array.from(doc.querySelectorAll('[role="dialog"][aria-modal="true"]')).some((element) => !isCanvasPicker(element));
}

function blocksKeys(element: Element): boolean {
  const tag = element.tagName;
  if (tag === "INPUT") {
    // The canvas's tool bar is a row of radio inputs; its keys stay tool keys.
    const radio = (element as HTMLInputElement).type === "radio";
    return !(radio && element.closest(".excalidraw"));
  }
  if (tag === "TEXTAREA" || tag === "SELECT" || tag === "DIALOG") return true;
  if (element instanceof HTMLElement && element.isContentEditable) return true;
  const editable = element.getAttribute("contenteditable");
  if (editable !== null && editable !== "false") return true;
  const role = element.getAttribute("role");
  if (role === "textbox" || role === "alertdialog") return true;
  if (role === "dialog") return !isCanvasPicker(element);
  return false;
}

function elementsOf(event: KeyTargetEvent): Element[] {
  const path = typeof event.composedPath === "function" ? event.composedPath() : [];
  const found = path.filter((item): item is Element => item instanceof Element);
  if (event.target instanceof Element) {
    for (let node: Element | null = event.target; node; node = node.parentElement) found.push(node);
  }
  return found;
}

export function isFreeKeyTarget(event: KeyTargetEvent): boolean {
  if (event.defaultPrevented || event.isComposing) return false;
  const target = event.target instanceof Node ? event.target : null;
  const doc = target?.ownerDocument ?? (typeof document === "undefined" ? null : document);
  if (doc && modalOpen(doc)) return false;
  return !elementsOf(event).some(blocksKeys);
}

/** Whether a key press is the entry's shortcut in force, on a free target and not a repeat. */
export function matchesShortcut(
  event: KeyTargetEvent & Parameters<typeof matchesChord>[0] & { repeat: boolean },
  settings: ShortcutChoices | null | undefined,
  id: string,
): boolean {
  return !event.repeat && isFreeKeyTarget(event) && matchesChord(event, chordFor(settings, id), true);
}
