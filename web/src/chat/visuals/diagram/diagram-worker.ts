// Lays out and draws diagrams off the page's thread, one at a time. The page
// keeps one worker: it says when it is loaded, then answers each
// {id, source} with {id, svg} or {id, error}.

import { renderMermaidSVG } from "beautiful-mermaid";

// The layout library tells a worker from a page by the missing document, and
// in a worker takes over the worker's messages instead of laying out in
// place. A stand-in document keeps it in place; nothing here reads it. The
// renderer also writes `self` back after starting the layout, which a
// worker's own `self` does not allow: an ordinary property stands in.
const global = globalThis as { document?: unknown };
global.document ??= {};
Object.defineProperty(globalThis, "self", { value: globalThis, writable: true, configurable: true });

const THEME = {
  bg: "#241f2a",
  fg: "#eee9f2",
  accent: "#b9a6ff",
  line: "#afa2bb",
  surface: "#37303f",
  border: "#8a7d98",
  font: "system-ui",
  padding: 14,
  transparent: true,
};

// The renderer names a web font; the drawing may load nothing from outside.
const IMPORT_RULE = /@import\s+url\('[^']*'\);?/g;

const scope = self as unknown as { onmessage: ((event: MessageEvent) => void) | null; postMessage: (message: unknown) => void };

scope.onmessage = (event: MessageEvent) => {
  const request = (event.data ?? {}) as { id?: unknown; source?: unknown };
  try {
    if (typeof request.source !== "string") throw new Error("not a diagram");
    const svg = renderMermaidSVG(request.source, THEME).replace(IMPORT_RULE, "");
    scope.postMessage({ id: request.id, svg });
  } catch {
    scope.postMessage({ id: request.id, error: "The diagram syntax could not be drawn." });
  }
};

// The layout library has loaded with this module: drawings may come.
scope.postMessage({ ready: true });
