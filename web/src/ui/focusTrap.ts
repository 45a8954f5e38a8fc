// Which elements of a dialog take Tab, and where Tab goes from the focused one.

const FOCUSABLE = [
  "button:not(:disabled)",
  "input:not(:disabled):not([type=hidden])",
  "select:not(:disabled)",
  "textarea:not(:disabled)",
  "a[href]",
  "summary",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

/** The elements inside `root` that Tab reaches, in document order. */
export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => !element.closest("[hidden], [inert]"));
}

/** The element Tab (or Shift+Tab) moves to from `current`, wrapping at both ends. */
export function nextFocus(elements: readonly HTMLElement[], current: Element | null, backwards: boolean): HTMLElement | null {
  if (elements.length === 0) return null;
  const at = current ? elements.indexOf(current as HTMLElement) : -1;
  if (backwards) return elements[at <= 0 ? elements.length - 1 : at - 1]!;
  return elements[at < 0 || at === elements.length - 1 ? 0 : at + 1]!;
}
