// Lays out and draws one diagram off the page's thread. The page starts a
// worker per drawing, posts the text and ends the worker after the answer.

import { renderMermaidSVG } from "beautiful-mermaid";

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
  try {
    if (typeof event.data !== "string") throw new Error("not a diagram");
    const svg = renderMermaidSVG(event.data, THEME).replace(IMPORT_RULE, "");
    scope.postMessage({ svg });
  } catch {
    scope.postMessage({ error: "The diagram syntax could not be drawn." });
  }
};
