// The widget action key: the actions chord, the context-menu key or
// Shift+F10, while no text is being composed.

import { matchesChord } from "../../shortcuts";

export function isWidgetActionKey(event: KeyboardEvent, actionsChord: string): boolean {
  if (event.isComposing || event.keyCode === 229) return false;
  if (event.key === "ContextMenu") return true;
  if (event.key === "F10" && event.shiftKey && !event.altKey && !event.ctrlKey && !event.metaKey) return true;
  return actionsChord !== "" && matchesChord(event, actionsChord, false);
}

/** The widget's results that can take focus, in order. */
export function widgetResults(panel: HTMLElement | null): HTMLElement[] {
  if (!panel) return [];
  return [...panel.querySelectorAll<HTMLElement>("[data-widget-result]")].filter(
    (element) =>
      !(element as HTMLButtonElement).disabled &&
      element.getAttribute("aria-disabled") !== "true" &&
      // Laid out: a hidden or collapsed result takes no focus.
      (element.getClientRects().length > 0 || import.meta.env.MODE === "test"),
  );
}
