// Changes the front-end build makes to the drawing library's own modules:
// the canvas lives with the page's content policy (fonts come from the
// application's "/excalidraw/fonts/" only, and no inline style is written
// where the policy refuses it), and the capture editor's arrows get their own
// heads and redraw margin (./captureMarks.ts).
//
// Each change names the exact code it replaces and must apply as many times
// as expected over the library's modules; otherwise the build stops, so that
// another library version is looked at instead of shipped half-changed.

interface LibraryPatch {
  /** What the change does, for the build's error. */
  what: string;
  /** How often the change applies over all of the library's modules. */
  expected: number;
  /** The code to replace in one module, or null when that module has none. */
  find(source: string): RegExp | null;
  replace: string;
  /** Names the change's code uses from ./captureMarks.ts. */
  uses?: readonly string[];
}

const escaped = (name: string) => name.replace(/\$/g, "\\$");

const CANVAS_LIBRARY_PATCHES: readonly LibraryPatch[] = [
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
  {
    // The arrowhead points (element, shape, position, arrowhead): the
    // library's computation is kept under another name and its result goes
    // through the capture-mark rule.
    what: "capture marks draw their own arrowheads",
    expected: 1,
    find: () =>
      /\b([\w$]+)=\(([\w$]+),([\w$]+),([\w$]+),([\w$]+)\)=>\{(if\(\3\.length<1\)return null;let [\w$]+=[\w$]+\(\3\[0\]\);if\([\w$]+\.length<1\)return null;let [\w$]+=\4==="start"\?1:)/g,
    replace: "$1=($2,$3,$4,$5)=>__kovaCaptureMarkHead($2,$4,$5,__kovaLibraryArrowhead($2,$3,$4,$5)),__kovaLibraryArrowhead=($2,$3,$4,$5)=>{$6",
    uses: ["captureMarkHead as __kovaCaptureMarkHead"],
  },
  {
    // The margin around an element's cached drawing.
    what: "capture marks get a redraw margin for their heads",
    expected: 1,
    find: () =>
      /\b([\w$]+)=([\w$]+)=>\{switch\(\2\.type\)\{case"freedraw":return \2\.strokeWidth\*12;case"text":return \2\.fontSize\/2;default:return 20\}\}/g,
    replace: '$1=$2=>{switch($2.type){case"freedraw":return $2.strokeWidth*12;case"text":return $2.fontSize/2;default:return __kovaCaptureMarkRedrawMargin($2,20)}}',
    uses: ["captureMarkRedrawMargin as __kovaCaptureMarkRedrawMargin"],
  },
  {
    // A plain click on the canvas while an arrow waits for its tip sets the
    // tip there and finishes the arrow, as the library does for elbow arrows:
    // the arrow then has exactly two points.
    what: "a second click places an arrow's tip",
    expected: 1,
    find: () =>
      /handleLinearElementOnPointerDown",\(([\w$]+),([\w$]+),([\w$]+)\)=>\{if\(this\.state\.multiElement\)\{let\{multiElement:([\w$]+)\}=this\.state;(if\(\4\.type==="line"&&[\w$]+\(\4\.points,this\.state\.zoom\.value\)\)\{[\w$]+\(\4,\{lastCommittedPoint:\4\.points\[\4\.points\.length-1\]\}\),this\.actionManager\.executeAction\(([\w$]+)\);return\})if\(([\w$]+)\(\4\)&&\4\.points\.length>1\)\{([\w$]+)\(\4,\{/g,
    replace:
      'handleLinearElementOnPointerDown",($1,$2,$3)=>{if(this.state.multiElement){let{multiElement:$4}=this.state;$5if(__kovaPlacesTip($4,$1,this.state.activeTool)){$8($4,{points:__kovaTipPoints($4,$3.origin)}),$8($4,{lastCommittedPoint:$4.points[$4.points.length-1]}),this.actionManager.executeAction($6);return}if($7($4)&&$4.points.length>1){$8($4,{',
    uses: ["placesTip as __kovaPlacesTip", "tipPoints as __kovaTipPoints"],
  },
];

/**
 * One library module with every change that applies to it made; `applied`
 * counts, per change, how often it applied so far. `captureMarks` is the
 * import address of ./captureMarks.ts for the module.
 */
export function patchCanvasLibrary(source: string, applied: Map<string, number>, captureMarks: string): string {
  let code = source;
  const uses: string[] = [];
  for (const patch of CANVAS_LIBRARY_PATCHES) {
    const pattern = patch.find(code);
    if (!pattern) continue;
    const found = code.match(pattern)?.length ?? 0;
    if (found === 0) continue;
    applied.set(patch.what, (applied.get(patch.what) ?? 0) + found);
    code = code.replace(pattern, patch.replace);
    uses.push(...(patch.uses ?? []));
  }
  return uses.length ? `import { ${uses.join(", ")} } from ${JSON.stringify(captureMarks)};\n${code}` : code;
}

/** The changes that did not apply as often as expected, as sentences. */
export function unappliedPatches(applied: Map<string, number>): string[] {
  return CANVAS_LIBRARY_PATCHES.filter((patch) => (applied.get(patch.what) ?? 0) !== patch.expected).map(
    (patch) => `"${patch.what}" applied ${applied.get(patch.what) ?? 0} times instead of ${patch.expected}`,
  );
}
