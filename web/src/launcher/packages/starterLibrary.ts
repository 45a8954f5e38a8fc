// Draw's starter library: thirteen outline shapes for diagrams, and the
// merge that adds the missing ones in the starter order.

import type { ExcalidrawElementSkeleton } from "@excalidraw/excalidraw/data/transform";
import type { LibraryItem, LibraryItems } from "@excalidraw/excalidraw/types";

type Skeleton = ExcalidrawElementSkeleton;
type Points = [number, number][];

const rect = (x: number, y: number, width: number, height: number, round = true): Skeleton => ({
  type: "rectangle",
  x,
  y,
  width,
  height,
  ...(round ? { roundness: { type: 3 } } : {}),
});
const ellipse = (x: number, y: number, width: number, height: number): Skeleton => ({ type: "ellipse", x, y, width, height });
const line = (x: number, y: number, points: Points): Skeleton => ({ type: "line", x, y, points });
const arrow = (x: number, y: number, width: number, height: number): Skeleton => ({ type: "arrow", x, y, width, height });
const text = (x: number, y: number, content: string, fontSize = 20): Skeleton => ({ type: "text", x, y, text: content, fontSize });

/** The starter items' ids, names and drawings, in the order the library shows them. */
export const STARTER_SHAPES: readonly { id: string; name: string; shapes: Skeleton[] }[] = [
  {
    id: "kova-starter-stick-figure",
    name: "Stick figure",
    shapes: [ellipse(20, 0, 40, 40), line(40, 40, [[0, 0], [0, 60]]), line(10, 55, [[0, 0], [60, 0]]), line(40, 100, [[0, 0], [-25, 45]]), line(40, 100, [[0, 0], [25, 45]])],
  },
  {
    id: "kova-starter-browser",
    name: "Browser",
    shapes: [rect(0, 0, 240, 160), line(0, 30, [[0, 0], [240, 0]]), ellipse(12, 10, 10, 10), ellipse(28, 10, 10, 10), ellipse(44, 10, 10, 10), rect(70, 8, 150, 14)],
  },
  {
    id: "kova-starter-mobile-device",
    name: "Mobile device",
    shapes: [rect(0, 0, 90, 170), line(0, 20, [[0, 0], [90, 0]]), line(0, 145, [[0, 0], [90, 0]]), ellipse(38, 150, 14, 14)],
  },
  {
    id: "kova-starter-db",
    name: "DB",
    shapes: [ellipse(0, 0, 100, 30), line(0, 15, [[0, 0], [0, 90]]), line(100, 15, [[0, 0], [0, 90]]), line(0, 105, [[0, 0], [10, 9], [30, 14], [50, 15], [70, 14], [90, 9], [100, 0]])],
  },
  {
    id: "kova-starter-microservice",
    name: "Microservice",
    shapes: [line(0, 50, [[0, 0], [28, -48], [84, -48], [112, 0], [84, 48], [28, 48], [0, 0]]), text(26, 38, "service", 18)],
  },
  {
    id: "kova-starter-cache",
    name: "Cache",
    shapes: [rect(0, 0, 120, 80), line(66, 12, [[0, 0], [-20, 30], [12, 30], [-8, 58]])],
  },
  {
    id: "kova-starter-event-bus",
    name: "Event bus / pipeline",
    shapes: [rect(0, 0, 300, 50), arrow(20, 25, 60, 0), arrow(120, 25, 60, 0), arrow(220, 25, 60, 0)],
  },
  {
    id: "kova-starter-servers",
    name: "Servers",
    shapes: [rect(0, 0, 140, 36), rect(0, 44, 140, 36), rect(0, 88, 140, 36), ellipse(118, 12, 10, 10), ellipse(118, 56, 10, 10), ellipse(118, 100, 10, 10)],
  },
  {
    id: "kova-starter-cloud",
    name: "Cloud",
    shapes: [ellipse(0, 30, 80, 60), ellipse(45, 0, 90, 80), ellipse(100, 30, 80, 60), line(35, 90, [[0, 0], [110, 0]])],
  },
  {
    id: "kova-starter-cloud-infra",
    name: "Cloud Infra Starter Kit",
    shapes: [
      rect(0, 0, 420, 220),
      text(12, 10, "Cloud", 18),
      rect(30, 60, 100, 30),
      rect(30, 98, 100, 30),
      rect(30, 136, 100, 30),
      arrow(140, 113, 80, 0),
      ellipse(240, 70, 120, 34),
      line(240, 87, [[0, 0], [0, 70]]),
      line(360, 87, [[0, 0], [0, 70]]),
      line(240, 157, [[0, 0], [20, 12], [60, 17], [100, 12], [120, 0]]),
    ],
  },
  {
    id: "kova-starter-xy-chart",
    name: "Labeled X/Y chart",
    shapes: [arrow(30, 200, 260, 0), arrow(30, 200, 0, -190), text(250, 208, "X"), text(6, 6, "Y"), line(40, 180, [[0, 0], [60, -50], [120, -30], [200, -120]])],
  },
  {
    id: "kova-starter-2x2-matrix",
    name: "2×2 matrix",
    shapes: [rect(0, 0, 120, 120, false), rect(120, 0, 120, 120, false), rect(0, 120, 120, 120, false), rect(120, 120, 120, 120, false)],
  },
  {
    id: "kova-starter-tier-list",
    name: "Tier list",
    shapes: ["S", "A", "B", "C"].flatMap((tier, row) => [rect(0, row * 50, 50, 50, false), text(17, row * 50 + 12, tier, 22), rect(50, row * 50, 310, 50, false)]),
  },
];

/** The starter items, drawn by the canvas's converter. */
export async function starterItems(): Promise<LibraryItem[]> {
  const { convertToExcalidrawElements } = await import("@excalidraw/excalidraw");
  return STARTER_SHAPES.map((shape) => ({
    id: shape.id,
    name: shape.name,
    status: "published",
    created: 0,
    elements: convertToExcalidrawElements(shape.shapes, { regenerateIds: true }),
  }));
}

/** Starter items first in their order, then the user's others in theirs. */
export function starterOrder(items: LibraryItems): LibraryItem[] {
  const rank = new Map(STARTER_SHAPES.map((shape, index) => [shape.id, index]));
  const starters = items.filter((item) => rank.has(item.id)).sort((a, b) => rank.get(a.id)! - rank.get(b.id)!);
  return [...starters, ...items.filter((item) => !rank.has(item.id))];
}

/** The library with the missing starter items added, in the starter order. */
export function withStarterShapes(current: LibraryItems, starters: LibraryItems, merge: (a: LibraryItems, b: LibraryItems) => LibraryItems): LibraryItem[] {
  const present = new Set(current.map((item) => item.id));
  return starterOrder(merge(current, starters.filter((item) => !present.has(item.id))));
}
