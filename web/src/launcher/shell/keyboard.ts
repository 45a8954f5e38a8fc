// Small questions the launcher's key handlers ask about a key press and
// the page around it.

/** Text composition (an input method) is under way; a dead key alone is not. */
export function isComposing(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}

/** An open dialog other than a colour picker. */
export function dialogOpen(root: ParentNode = document): boolean {
  for (const element of root.querySelectorAll("dialog[open], [role='dialog'], [role='alertdialog']")) {
    if (element.closest("[data-color-picker]")) continue;
    return true;
  }
  return false;
}

export function hasModifiers(event: KeyboardEvent): boolean {
  return event.altKey || event.ctrlKey || event.metaKey || event.shiftKey;
}

export function isEditable(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true;
  if (element instanceof HTMLInputElement) return !["button", "checkbox", "radio", "submit", "reset", "range", "color"].includes(element.type);
  return element instanceof HTMLElement && (element.isContentEditable || element.getAttribute("role") === "textbox");
}

/**
 * Gives a field the focus with the caret after its text. A script's focus
 * would select all of it in this web view, and the next key typed would
 * replace what the user typed before.
 */
export function focusAtEnd(field: HTMLElement | null): void {
  if (!field || document.activeElement === field) return;
  field.focus();
  if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) {
    const end = field.value.length;
    try {
      field.setSelectionRange(end, end);
    } catch {
      // Fields without a caret (for example of type email) keep WebKit's own.
    }
  }
}

/** The one character a key press types, or null (a named key, or Ctrl, Alt or Super held). */
export function typedCharacter(event: KeyboardEvent): string | null {
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return null;
  return [...event.key].length === 1 ? event.key : null;
}
