import { describe, expect, it } from "vitest";
import { captureMarkHead, captureMarkRedrawMargin, type MarkedElement } from "./captureMarks";

const mark = (length: number, strokeWidth = 4, extra: Partial<MarkedElement> = {}): MarkedElement => ({
  type: "arrow",
  strokeWidth,
  points: [
    [0, 0],
    [length, 0],
  ],
  customData: { kovaCaptureMark: true },
  ...extra,
});

// The library's head for an arrow pointing right along x, tip at (length, 0).
const libraryHead = (length: number) => [length, 0, length - 20, -7, length - 20, 7];

const wingLengths = (head: number[]) => [Math.hypot(head[2]! - head[0]!, head[3]! - head[1]!), Math.hypot(head[4]! - head[0]!, head[5]! - head[1]!)];

describe("capture-mark arrowheads", () => {
  it.each([
    [100, 4, 14],
    [20, 4, 10],
    [100, 2, 7],
  ])("an arrow of length %i and stroke %i has wings of %i units at 50° from the library's direction", (length, stroke, wing) => {
    const head = captureMarkHead(mark(length, stroke), "end", "arrow", libraryHead(length))!;
    expect(head.slice(0, 2)).toEqual([length, 0]);
    for (const side of wingLengths(head)) expect(side).toBeCloseTo(wing, 9);
    // The library's direction is straight back along the arrow (−x).
    for (const at of [2, 4]) {
      const angle = Math.atan2(Math.abs(head[at + 1]!), length - head[at]!);
      expect((angle * 180) / Math.PI).toBeCloseTo(50, 9);
    }
    expect(Math.sign(head[3]!)).toBe(-Math.sign(head[5]!));
  });

  it("a start head measures the first segment", () => {
    const element = mark(0, 4, { points: [[0, 0], [12, 0], [200, 0]] });
    const head = captureMarkHead(element, "start", "arrow", [0, 0, 20, -7, 20, 7])!;
    for (const side of wingLengths(head)) expect(side).toBeCloseTo(6, 9);
  });

  it.each([
    ["an arrow that is no capture mark", mark(100, 4, { customData: null }), "arrow"],
    ["another head type", mark(100), "triangle"],
    ["an arrow with one point", mark(100, 4, { points: [[0, 0]] }), "arrow"],
    ["a line", mark(100, 4, { type: "line" }), "arrow"],
  ])("%s keeps the library's head", (_, element, arrowhead) => {
    const head = libraryHead(100);
    expect(captureMarkHead(element, "end", arrowhead, head)).toBe(head);
  });
});

describe("capture-mark redraw margin", () => {
  it.each([
    [4, 1, 20],
    [4, 2, 34],
    [10, 1.5, 62],
    [0.5, 1, 20],
  ])("stroke %f at pixel ratio %f keeps a margin of %i", (stroke, ratio, margin) => {
    expect(captureMarkRedrawMargin(mark(100, stroke), 20, ratio)).toBe(margin);
  });

  it("other elements keep the library's margin", () => {
    expect(captureMarkRedrawMargin(mark(100, 10, { customData: {} }), 20, 2)).toBe(20);
  });
});
