// The crop rectangle a drag proposes, in screenshot pixels.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The drag's rectangle rounded outwards and clamped to `within`; null when empty. */
export function proposeCrop(start: { x: number; y: number }, end: { x: number; y: number }, within: Rect): Rect | null {
  const left = Math.max(Math.floor(Math.min(start.x, end.x)), within.x);
  const top = Math.max(Math.floor(Math.min(start.y, end.y)), within.y);
  const right = Math.min(Math.ceil(Math.max(start.x, end.x)), within.x + within.width);
  const bottom = Math.min(Math.ceil(Math.max(start.y, end.y)), within.y + within.height);
  if (right <= left || bottom <= top) return null;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export interface Margins {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** Zoom (at most 1) and scroll that fit the rectangle into the viewport within the margins. */
export function fitView(rect: Rect, viewport: { width: number; height: number }, margins: Margins) {
  const room = { width: viewport.width - margins.left - margins.right, height: viewport.height - margins.top - margins.bottom };
  const zoom = Math.min(1, Math.max(0.01, Math.min(room.width / rect.width, room.height / rect.height)));
  const scrollX = (margins.left + (room.width - rect.width * zoom) / 2) / zoom - rect.x;
  const scrollY = (margins.top + (room.height - rect.height * zoom) / 2) / zoom - rect.y;
  return { zoom, scrollX, scrollY };
}
