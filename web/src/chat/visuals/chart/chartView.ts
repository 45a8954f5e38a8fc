// The chart runtime: compiled once per drawing, parsed with expressions kept
// as syntax trees and run by the interpreter, so no code is ever generated
// from a chart (the page's policy forbids it anyway). Loaded only with a chart.

import { parse, View, type Loader } from "vega";
import { expressionInterpreter } from "vega-interpreter";
import { compile } from "vega-lite";
import { EXPORT_BACKGROUND, type DrawingSpec } from "./chartDrawing";

export const EXTERNAL_ERROR = "External chart resources are disabled.";

const refuse = () => Promise.reject(new Error(EXTERNAL_ERROR));
const closedLoader = { load: refuse, sanitize: refuse, http: refuse, file: refuse } as unknown as Loader;

function makeView(drawing: DrawingSpec, renderer: "svg" | "none", background?: string): View {
  const compiled = compile(drawing as never).spec;
  if (background) compiled.background = background;
  const runtime = parse(compiled, undefined, { ast: true });
  return new View(runtime, { renderer, loader: closedLoader, expr: expressionInterpreter as never, hover: false });
}

export interface ShownChart {
  view: View;
  release: () => void;
}

/** Draws the chart as SVG into the element; pointer moves report the mark's row (or null). */
export async function showChart(element: HTMLElement, drawing: DrawingSpec, onPoint: (ordinal: number | null) => void): Promise<ShownChart> {
  const view = makeView(drawing, "svg");
  // A redraw at a new width replaces the previous drawing.
  element.replaceChildren();
  view.initialize(element);
  view.addEventListener("pointermove", (_event, item) => {
    const datum = (item as { datum?: { ordinal?: unknown } } | null | undefined)?.datum;
    onPoint(typeof datum?.ordinal === "number" ? datum.ordinal : null);
  });
  view.addEventListener("pointerout", () => onPoint(null));
  await view.runAsync();
  return { view, release: () => view.finalize() };
}

/** The chart drawn off screen on the dark background, as a PNG data URL at twice the size. */
export async function chartImage(drawing: DrawingSpec): Promise<string> {
  const view = makeView(drawing, "none", EXPORT_BACKGROUND);
  try {
    const canvas = await view.toCanvas(2);
    return canvas.toDataURL("image/png");
  } finally {
    view.finalize();
  }
}
