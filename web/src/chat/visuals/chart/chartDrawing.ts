// Turns an accepted chart into the description the drawing library takes: the app's dark
// colours, fixed sizes and the fields renamed to x, y and series.

import { chartMark, fieldTitle, type ChartSpec } from "./chartSpec";

export const SERIES_PALETTE = ["#b9a6ff", "#67d6bf", "#ffb983", "#81c8ff", "#f49ebb", "#e7cd72"];
export const EXPORT_BACKGROUND = "#241f2a";
const TITLE_COLOUR = "#f4eff6";
const TITLE_LINE = 65;

/** Breaks a title into lines of at most 65 characters, at spaces where possible. */
export function titleLines(text: string): string[] {
  const lines: string[] = [];
  let line = "";
  for (const word of text.trim().split(/\s+/)) {
    let rest = word;
    while (rest.length > TITLE_LINE) {
      if (line) lines.push(line);
      lines.push(rest.slice(0, TITLE_LINE));
      rest = rest.slice(TITLE_LINE);
      line = "";
    }
    if (!line) line = rest;
    else if (line.length + 1 + rest.length <= TITLE_LINE) line += ` ${rest}`;
    else {
      lines.push(line);
      line = rest;
    }
  }
  if (line) lines.push(line);
  return lines;
}

export interface DrawingRow {
  ordinal: number;
  x: number | string | null;
  y: number | null;
  series?: string | null;
}

export function drawingRows(spec: ChartSpec): DrawingRow[] {
  const { x, y, color } = spec.encoding;
  return spec.data.values.map((row, ordinal) => ({
    ordinal,
    x: row[x.field] ?? null,
    y: (row[y.field] as number | null | undefined) ?? null,
    ...(color ? { series: (row[color.field] as string | null | undefined) ?? null } : {}),
  }));
}

// The compiler's input is a plain JSON object; its own types are not needed here.
export type DrawingSpec = Record<string, unknown>;

export function drawingSpec(spec: ChartSpec, width: number, title?: string): DrawingSpec {
  const { x, y, color } = spec.encoding;
  const type = chartMark(spec);
  const xTitle = fieldTitle(spec, x.field);
  const yTitle = fieldTitle(spec, y.field);
  const mark: Record<string, unknown> = { type };
  if (type === "line") mark.point = true;
  if (type === "point") Object.assign(mark, { filled: true, size: 65 });

  const encoding: Record<string, unknown> = {
    x: {
      field: "x",
      type: x.type,
      title: xTitle,
      ...(x.type === "temporal" ? { scale: { type: "utc" } } : {}),
      axis: { labelOverlap: true, labelAngle: 0, labelLimit: 150 },
    },
    y: { field: "y", type: "quantitative", title: yTitle, stack: null, axis: { tickCount: 5, format: "~s" } },
    tooltip: [
      { field: "x", type: x.type, title: xTitle },
      { field: "y", type: "quantitative", title: yTitle },
      ...(color ? [{ field: "series", type: "nominal", title: fieldTitle(spec, color.field) }] : []),
    ],
  };
  if (color) {
    encoding.color = {
      field: "series",
      type: "nominal",
      title: fieldTitle(spec, color.field),
      scale: { range: SERIES_PALETTE },
      legend: { orient: "bottom", labelLimit: 140 },
    };
    if (type === "bar" && (x.type === "nominal" || x.type === "ordinal")) encoding.xOffset = { field: "series" };
  }

  const drawing: DrawingSpec = {
    width,
    height: title ? 300 : 210,
    autosize: { type: "fit", contains: "padding" },
    data: { values: drawingRows(spec) },
    mark,
    encoding,
    config: {
      background: "transparent",
      view: { stroke: null },
      axis: { gridColor: "#413a49", domainColor: "#7e7388", tickColor: "#7e7388", labelColor: "#cdc5d5", titleColor: "#e4dfe9" },
      legend: { titleColor: "#e4dfe9", labelColor: "#e4dfe9" },
      range: { category: SERIES_PALETTE },
      mark: { color: SERIES_PALETTE[0] },
      title: { color: TITLE_COLOUR },
    },
  };
  if (title) {
    drawing.title = { text: titleLines(title), anchor: "start", fontSize: 17, offset: 12 };
    drawing.padding = 14;
  }
  return drawing;
}
