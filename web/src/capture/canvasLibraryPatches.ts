// Changes the front-end build makes to the drawing library's own modules, so
// that the canvas lives with the page's content policy: fonts come from the
// application's "/excalidraw/fonts/" only, and no inline style is written
// where the policy refuses it.
//
// Each change names the exact code it replaces and must apply as many times
// as expected over the library's modules; otherwise the build stops, so that
// another library version is looked at instead of shipped half-changed.

export interface LibraryPatch {
  /** What the change does, for the build's error. */
  what: string;
  /** How often the change applies over all of the library's modules. */
  expected: number;
  /** The code to replace in one module, or null when that module has none. */
  find(source: string): RegExp | null;
  replace: string;
}

const escaped = (name: string) => name.replace(/\$/g, "\\$");

export const CANVAS_LIBRARY_PATCHES: readonly LibraryPatch[] = [
  {
    // Each font face's address list ends with the same file on a public
    // package host, tried when the first fails; the list keeps only the
    // local address.
    what: "font faces load from their local address only",
    expected: 1,
    find: () => /return ([\w$]+)\.push\(new URL\([\w$]+,[\w$]+\.ASSETS_FALLBACK_URL\)\),\1\}/g,
    replace: "return $1}",
  },
  {
    // The hand-drawn font for Chinese, Japanese and Korean text is not
    // carried by the application, so it is not registered either.
    what: "the CJK font is not registered",
    expected: 1,
    find: (source) => {
      const family = /\b([\w$]+)="Xiaolai"/.exec(source)?.[1];
      return family ? new RegExp(`\\b[\\w$]+\\(${escaped(family)},\\.\\.\\.[\\w$]+\\),`, "g") : null;
    },
    replace: "",
  },
  {
    // SVG text keeps its blanks through the style object rather than a
    // style attribute; the exported picture reads the same.
    what: "SVG text keeps its blanks without a style attribute",
    expected: 1,
    find: () => /([\w$]+)\.setAttribute\("style","white-space: pre;"\)/g,
    replace: '$1.style.whiteSpace="pre"',
  },
  {
    // Library thumbnails are shown as copies of their pictures instead of
    // being parsed again from text, and without their (empty) font block.
    what: "library pictures are shown as copies",
    expected: 2,
    find: () => /([\w$]+)\.innerHTML=([\w$]+)\.outerHTML/g,
    replace: '$1.replaceChildren((picture=>(picture.querySelector(".style-fonts")?.remove(),picture))($2.cloneNode(!0)))',
  },
];

/**
 * One library module with every change that applies to it made; `applied`
 * counts, per change, how often it applied so far.
 */
export function patchCanvasLibrary(source: string, applied: Map<string, number>): string {
  let code = source;
  for (const patch of CANVAS_LIBRARY_PATCHES) {
    const pattern = patch.find(code);
    if (!pattern) continue;
    const found = code.match(pattern)?.length ?? 0;
    if (found === 0) continue;
    applied.set(patch.what, (applied.get(patch.what) ?? 0) + found);
    code = code.replace(pattern, patch.replace);
  }
  return code;
}

/** The changes that did not apply as often as expected, as sentences. */
export function unappliedPatches(applied: Map<string, number>): string[] {
  return CANVAS_LIBRARY_PATCHES.filter((patch) => (applied.get(patch.what) ?? 0) !== patch.expected).map(
    (patch) => `"${patch.what}" applied ${applied.get(patch.what) ?? 0} times instead of ${patch.expected}`,
  );
}
