import { describe, expect, it } from "vitest";
import { patchCanvasLibrary, unappliedPatches } from "./canvasLibraryPatches";

// The library's own modules, as the front-end build reads them.
const libraryModules = import.meta.glob<string>("../../node_modules/@excalidraw/excalidraw/dist/prod/**/*.js", {
  query: "?raw",
  import: "default",
  eager: true,
});

describe("canvas library patches", () => {
  it("apply to the installed library exactly as often as expected", () => {
    const applied = new Map<string, number>();
    const patched = Object.values(libraryModules).map((source) => patchCanvasLibrary(source, applied, "/marks.ts"));
    expect(unappliedPatches(applied)).toEqual([]);
    const all = patched.join("\n");
    expect(all).not.toMatch(/\.push\(new URL\([\w$]+,[\w$]+\.ASSETS_FALLBACK_URL\)\)/);
    expect(all).not.toContain('setAttribute("style"');
    expect(all).not.toMatch(/\.innerHTML=[\w$]+\.outerHTML/);
    const family = /\b([\w$]+)="Xiaolai"/.exec(all)![1]!;
    expect(all).not.toContain(`(${family},...`);
    for (const other of ['"Cascadia"', '"Excalifont"', '"Virgil"', '"Nunito"']) expect(all).toContain(`(${other},...`);
    // The module with the arrow drawing takes the capture-mark rules from the application.
    const arrows = patched.filter((code) => code.includes("__kovaCaptureMarkHead("));
    expect(arrows).toHaveLength(1);
    expect(arrows[0]).toMatch(
      /^import \{ captureMarkHead as __kovaCaptureMarkHead, captureMarkRedrawMargin as __kovaCaptureMarkRedrawMargin \} from "\/marks\.ts";\n/,
    );
    expect(arrows[0]).toContain("default:return __kovaCaptureMarkRedrawMargin(");
  });

  it("stop the build when the library has another shape", () => {
    const applied = new Map<string, number>();
    expect(patchCanvasLibrary('var F="Xiaolai";init(){n(F,...a),n(F,...b),n("Virgil",...c)}', applied, "/marks.ts")).not.toContain("import");
    expect(unappliedPatches(applied)).toEqual([
      '"font faces load from their local address only" applied 0 times instead of 1',
      '"the CJK font is not registered" applied 2 times instead of 1',
      '"SVG text keeps its blanks without a style attribute" applied 0 times instead of 1',
      '"library pictures are shown as copies" applied 0 times instead of 2',
      '"capture marks draw their own arrowheads" applied 0 times instead of 1',
      '"capture marks get a redraw margin for their heads" applied 0 times instead of 1',
    ]);
  });

  it("show a library picture as a copy without its font block, text blanks kept", () => {
    const picture = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    picture.innerHTML = '<defs><style class="style-fonts">\n      </style></defs>';
    const text = document.createElementNS("http://www.w3.org/2000/svg", "text");
    picture.append(text);
    const applied = new Map<string, number>();
    const styleCode = patchCanvasLibrary('a.setAttribute("style","white-space: pre;")', applied, "/marks.ts");
    const showCode = patchCanvasLibrary("h.innerHTML=c.outerHTML", applied, "/marks.ts");
    new Function("a", styleCode)(text);
    const host = document.createElement("div");
    new Function("h", "c", showCode)(host, picture);

    expect(text.getAttribute("style")).toBe("white-space: pre;");
    const shown = host.firstElementChild!;
    expect(shown).not.toBe(picture);
    expect(shown.querySelector(".style-fonts")).toBeNull();
    expect(shown.querySelector("text")?.getAttribute("style")).toBe("white-space: pre;");
    expect(picture.querySelector(".style-fonts")).not.toBeNull();
  });
});
