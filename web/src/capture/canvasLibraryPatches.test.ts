import { describe, expect, it } from "vitest";
import { patchCanvasLibrary, unappliedPatches } from "./canvasLibraryPatches";
import { placesTip, tipPoints } from "./captureMarks";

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
    const clicks = patched.filter((code) => code.includes("__kovaPlacesTip("));
    expect(clicks).toHaveLength(1);
    expect(clicks[0]).toMatch(/^import \{ placesTip as __kovaPlacesTip, tipPoints as __kovaTipPoints \} from "\/marks\.ts";\n/);
  });

  // The library's pointer-down step for lines and arrows, in the shape the
  // change expects, run against a small stand-in of the canvas.
  const pointerDown =
    'f(this,"handleLinearElementOnPointerDown",(t,r,n)=>{if(this.state.multiElement){let{multiElement:i}=this.state;' +
    'if(i.type==="line"&&xa(i.points,this.state.zoom.value)){P(i,{lastCommittedPoint:i.points[i.points.length-1]}),this.actionManager.executeAction(Ht);return}' +
    "if(ee(i)&&i.points.length>1){P(i,{lastCommittedPoint:i.points[i.points.length-1]}),this.actionManager.executeAction(Ht);return}" +
    "P(i,{lastCommittedPoint:i.points[i.points.length-1]}),this.added=!0}})";

  it.each([
    { name: "a plain second click sets the tip and finishes", click: {}, tool: { type: "arrow", locked: false }, arrow: {}, finished: true },
    { name: "with Shift it adds a point", click: { shiftKey: true }, tool: { type: "arrow", locked: false }, arrow: {}, finished: false },
    { name: "a locked tool adds a point", click: {}, tool: { type: "arrow", locked: true }, arrow: {}, finished: false },
    { name: "an elbow arrow is the library's own", click: {}, tool: { type: "arrow", locked: false }, arrow: { elbowed: true }, finished: true },
    { name: "a line adds a point", click: {}, tool: { type: "line", locked: false }, arrow: { type: "line" }, finished: false },
  ])("$name", ({ click, tool, arrow, finished }) => {
    const applied = new Map<string, number>();
    const code = patchCanvasLibrary(pointerDown, applied, "/marks.ts").replace(/^import .*\n/, "");
    expect(applied.get("a second click places an arrow's tip")).toBe(1);
    const element = { type: "arrow", x: 100, y: 50, points: [[0, 0], [37, 12]] as [number, number][], lastCommittedPoint: null as unknown, ...arrow };
    const canvas = {
      state: { multiElement: element, activeTool: tool, zoom: { value: 1 } },
      actionManager: { executed: [] as unknown[], executeAction(action: unknown) { this.executed.push(action); } },
      added: false,
    } as Record<string, unknown> & { actionManager: { executed: unknown[] } };
    const mutate = (target: Record<string, unknown>, changes: Record<string, unknown>) => Object.assign(target, changes);
    new Function("f", "P", "xa", "ee", "Ht", "__kovaPlacesTip", "__kovaTipPoints", code).call(
      canvas,
      (self: Record<string, unknown>, key: string, handler: unknown) => (self[key] = handler),
      mutate,
      () => false,
      (item: { elbowed?: boolean }) => item.elbowed === true,
      "finalize",
      placesTip,
      tipPoints,
    );
    const down = canvas.handleLinearElementOnPointerDown as (event: object, type: string, state: object) => void;
    down.call(canvas, { shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...click }, "arrow", { origin: { x: 160, y: 90 } });

    expect(canvas.actionManager.executed).toEqual(finished ? ["finalize"] : []);
    expect(canvas.added).toBe(!finished);
    if (finished && !("elbowed" in arrow)) {
      expect(element.points).toEqual([[0, 0], [60, 40]]);
      expect(element.lastCommittedPoint).toEqual([60, 40]);
    }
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
      '"a second click places an arrow\'s tip" applied 0 times instead of 1',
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
