// How the drawing library draws the arrows the capture editor places
// ("capture marks"): a short, open head whose size follows the stroke, and a
// redraw margin wide enough that a thick head is never cut off. The library
// calls these through the front-end build's changes to it.

type Point = readonly [number, number];

/** The parts of a drawing element these rules read. */
export interface MarkedElement {
  type: string;
  strokeWidth: number;
  points: readonly Point[];
  customData?: Record<string, unknown> | null;
}

const WING_PER_STROKE = 3.5;
const WING_ANGLE = (50 * Math.PI) / 180;

function isCaptureMark(element: MarkedElement): boolean {
  return element.type === "arrow" && element.customData?.kovaCaptureMark === true;
}

/**
 * The head the library computed (`[tipX, tipY, wingX, wingY, wingX, wingY]`
 * for an "arrow" head), redrawn for a capture mark: two wings from the tip,
 * each 3.5 stroke widths long but at most half the end segment, leaving the
 * library's own direction at 50°. Anything else is returned as it came.
 */
export function captureMarkHead(
  element: MarkedElement,
  position: "start" | "end",
  arrowhead: string | null,
  head: number[] | null,
): number[] | null {
  if (!head || head.length !== 6 || arrowhead !== "arrow" || !isCaptureMark(element) || element.points.length < 2) return head;
  const [tipX, tipY, leftX, leftY, rightX, rightY] = head as [number, number, number, number, number, number];
  const towardsX = (leftX + rightX) / 2 - tipX;
  const towardsY = (leftY + rightY) / 2 - tipY;
  const towards = Math.hypot(towardsX, towardsY);
  if (!(towards > 0)) return head;

  const points = element.points;
  const [from, to] = position === "start" ? [points[0]!, points[1]!] : [points[points.length - 2]!, points[points.length - 1]!];
  const segment = Math.hypot(to[0] - from[0], to[1] - from[1]);
  const wing = Math.min(WING_PER_STROKE * element.strokeWidth, segment / 2);

  const directionX = towardsX / towards;
  const directionY = towardsY / towards;
  const wingEnd = (angle: number): [number, number] => [
    tipX + wing * (directionX * Math.cos(angle) - directionY * Math.sin(angle)),
    tipY + wing * (directionX * Math.sin(angle) + directionY * Math.cos(angle)),
  ];
  return [tipX, tipY, ...wingEnd(-WING_ANGLE), ...wingEnd(WING_ANGLE)];
}

/** The margin the library keeps around an element's cached drawing. */
export function captureMarkRedrawMargin(element: MarkedElement, margin: number, pixelRatio = window.devicePixelRatio || 1): number {
  if (!isCaptureMark(element)) return margin;
  return Math.max(margin, Math.ceil(element.strokeWidth * 4 * pixelRatio) + 2);
}

/** The parts of the arrow waiting for its tip that the two-click rule reads. */
export interface WaitingArrow {
  type: string;
  x: number;
  y: number;
  elbowed?: boolean;
  points: readonly Point[];
}

interface ClickModifiers {
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

/**
 * Whether a click sets the tip of the arrow that a first click started: a
 * plain click with the arrow tool, not locked, on a straight arrow that so far
 * has its start and the point following the pointer. Any other click adds a
 * point as the library does.
 */
export function placesTip(element: WaitingArrow, click: ClickModifiers, tool: { type: string; locked: boolean }): boolean {
  const modified = click.shiftKey || click.ctrlKey || click.altKey || click.metaKey;
  return element.type === "arrow" && !element.elbowed && tool.type === "arrow" && !tool.locked && !modified && element.points.length === 2;
}

/** The arrow's two points with its tip where the click landed (scene coordinates). */
export function tipPoints(element: WaitingArrow, at: { x: number; y: number }): Point[] {
  return [element.points[0]!, [at.x - element.x, at.y - element.y]];
}
