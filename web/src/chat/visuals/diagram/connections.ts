// The connections of a drawn diagram, read from the data attributes the
// renderer writes, and the drawing with one connection brought forward.

export interface Connection {
  from: string;
  to: string;
  label: string;
  caption: string;
}

const EDGES = ".edge, .message";
const NODES = ".node, .actor";
const EDGE_LABELS = ".edge-label";

function parseSvg(svg: string): Document {
  return new DOMParser().parseFromString(svg, "image/svg+xml");
}

export function readConnections(svg: string): Connection[] {
  const page = parseSvg(svg);
  const names = new Map<string, string>();
  for (const node of page.querySelectorAll(NODES)) {
    const id = node.getAttribute("data-id") ?? "";
    names.set(id, node.getAttribute("data-label") || id);
  }
  return [...page.querySelectorAll(EDGES)].map((edge) => {
    const from = edge.getAttribute("data-from") ?? "";
    const to = edge.getAttribute("data-to") ?? "";
    const label = edge.getAttribute("data-label") ?? "";
    const caption = `${names.get(from) || from} → ${names.get(to) || to}${label ? ` · ${label}` : ""}`;
    return { from, to, label, caption };
  });
}

/** The drawing with everything but connection `index` and its two ends faded. */
export function focusConnection(svg: string, index: number): string {
  const page = parseSvg(svg);
  const edges = [...page.querySelectorAll(EDGES)];
  const chosen = edges[index];
  if (!chosen) return svg;
  const from = chosen.getAttribute("data-from");
  const to = chosen.getAttribute("data-to");
  for (const node of page.querySelectorAll(NODES)) {
    const id = node.getAttribute("data-id");
    if (id !== from && id !== to) node.setAttribute("opacity", "0.32");
  }
  for (const edge of edges) if (edge !== chosen) edge.setAttribute("opacity", "0.22");
  // An edge label belongs to the connection with the same two ends and text.
  const text = chosen.getAttribute("data-label") ?? "";
  for (const label of page.querySelectorAll(EDGE_LABELS)) {
    const ours = label.getAttribute("data-from") === from && label.getAttribute("data-to") === to && (label.getAttribute("data-label") ?? "") === text;
    if (!ours) label.setAttribute("opacity", "0.22");
  }
  return new XMLSerializer().serializeToString(page);
}

/** The drawing's width over its height, from the root's viewBox; 1 when unknown. */
export function aspectOf(svg: string): number {
  const box = parseSvg(svg).documentElement.getAttribute("viewBox")?.trim().split(/[\s,]+/).map(Number);
  if (!box || box.length !== 4 || !(box[2]! > 0) || !(box[3]! > 0)) return 1;
  return box[2]! / box[3]!;
}

export function svgDataUrl(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}
