// The charts a reply may draw: a narrow, inline-data subset of the chart
// grammar. Anything outside it is refused before any chart code runs, so no
// data is fetched and no expression reaches the runtime.

import { z } from "../schema";

export const CHART_TEXT_LIMIT = 40_000;
export const MAX_ROWS = 300;
export const MAX_FIELDS = 16;

export const SHAPE_ERROR = "Use inline data and supported bar, line, or point encodings.";

const FORBIDDEN_NAMES = new Set(["__proto__", "constructor", "prototype"]);

const fieldName = z
  .string()
  .min(1)
  .max(80)
  .refine((name) => !FORBIDDEN_NAMES.has(name));
const title = z
  .string()
  .refine((text) => {
    const length = text.trim().length;
    return length >= 1 && length <= 180;
  });
const markType = z.enum(["bar", "line", "point"]);
const xType = z.enum(["quantitative", "temporal", "ordinal", "nominal"]);
const cell = z.union([z.number(), z.string().max(360), z.null()]);

const xField = z.strictObject({ field: fieldName, type: xType, title: title.optional() });

const chartSchema = z.strictObject({
  $schema: z
    .string()
    .regex(/^https:\/\/vega\.github\.io\/schema\/vega-lite\/v[56](\.\d+){0,2}\.json$/)
    .optional(),
  title: title.optional(),
  description: z.string().max(500).optional(),
  width: z.union([z.literal("container"), z.number().positive().max(2000)]).optional(),
  height: z.number().positive().max(1000).optional(),
  mark: z.union([markType, z.strictObject({ type: markType, point: z.boolean().optional(), tooltip: z.boolean().optional() })]),
  data: z.strictObject({ values: z.array(z.record(z.string(), cell)).min(1).max(MAX_ROWS) }),
  encoding: z.strictObject({
    x: xField,
    y: z.strictObject({ field: fieldName, type: z.literal("quantitative"), title: title.optional() }),
    color: z.strictObject({ field: fieldName, type: z.literal("nominal"), title: title.optional() }).optional(),
    tooltip: z.array(xField).max(8).optional(),
  }),
});

export type ChartSpec = z.infer<typeof chartSchema>;
export type ChartRow = Record<string, number | string | null>;
export type FieldDefinition = { field: string; type: string; title?: string };
export type MarkType = z.infer<typeof markType>;

export type ChartResult = { ok: true; spec: ChartSpec } | { ok: false; error: string };

// Year, year-month or year-month-day, with an optional time after "T".
const ISO_DATE = /^(\d{4})(?:-(\d{2}))?(?:-(\d{2}))?(?:T.+)?$/;

export function isIsoDate(value: unknown): boolean {
  if (typeof value !== "string") return false;
  const match = ISO_DATE.exec(value);
  if (!match || Number.isNaN(Date.parse(value))) return false;
  const [, year, month, day] = match;
  if (month !== undefined && (Number(month) < 1 || Number(month) > 12)) return false;
  // Some date parsers roll the 31st of a short month over into the next.
  if (day !== undefined) {
    const length = new Date(Date.UTC(Number(year), Number(month), 0)).getUTCDate();
    if (Number(day) < 1 || Number(day) > length) return false;
  }
  return true;
}

function rowKeysAllowed(rows: ChartRow[]): boolean {
  return rows.every((row) => Object.keys(row).every((key) => fieldName.safeParse(key).success));
}

export function chartMark(spec: ChartSpec): MarkType {
  return typeof spec.mark === "string" ? spec.mark : spec.mark.type;
}

/** Checks a chart block's text; the error is the sentence shown to the user. */
export function readChart(source: string): ChartResult {
  if (source.length > CHART_TEXT_LIMIT) return { ok: false, error: "This chart exceeds the inline data limit." };
  let value: unknown;
  try {
    value = JSON.parse(source);
  } catch {
    return { ok: false, error: "The chart contains incomplete or invalid JSON." };
  }
  const parsed = chartSchema.safeParse(value);
  if (!parsed.success || !rowKeysAllowed(parsed.data.data.values)) return { ok: false, error: SHAPE_ERROR };
  const spec = parsed.data;
  const rows = spec.data.values;
  const { x, y, color } = spec.encoding;

  const fields = new Set<string>();
  for (const row of rows) for (const key of Object.keys(row)) fields.add(key);
  if (fields.size > MAX_FIELDS) return { ok: false, error: "A chart can contain up to 16 data fields." };

  const has = (row: ChartRow, field: string) => Object.prototype.hasOwnProperty.call(row, field);
  const everyRow = (test: (row: ChartRow) => boolean) => rows.every(test);
  if (
    !everyRow((row) => {
      const xValue = has(row, x.field) ? row[x.field] : null;
      const yValue = has(row, y.field) ? row[y.field] : undefined;
      return xValue !== null && xValue !== "" && (typeof yValue === "number" || yValue === null);
    })
  ) {
    return { ok: false, error: "Every row needs an x value and a numeric y value or null." };
  }
  if (x.type === "quantitative" && !everyRow((row) => typeof row[x.field] === "number")) {
    return { ok: false, error: "The horizontal axis requires numeric values." };
  }
  if (x.type === "temporal" && !everyRow((row) => isIsoDate(row[x.field]))) {
    return { ok: false, error: "The time axis requires ISO dates." };
  }
  if (color && !everyRow((row) => has(row, color.field) && typeof row[color.field] === "string")) {
    return { ok: false, error: "Each series needs a text label." };
  }
  if (!rows.some((row) => typeof row[y.field] === "number")) return { ok: false, error: "There are no measured values to plot." };
  return { ok: true, spec };
}

/** A field's shown name: the title one of the encodings gives it, else its name. */
export function fieldTitle(spec: ChartSpec, field: string): string {
  const { x, y, color, tooltip = [] } = spec.encoding;
  for (const definition of [x, y, color, ...tooltip]) {
    if (definition && definition.field === field && definition.title) return definition.title.trim();
  }
  return field;
}

/** The figure's caption: the title, or the y title by the x title. */
export function chartCaption(spec: ChartSpec): string {
  if (spec.title) return spec.title.trim();
  return `${fieldTitle(spec, spec.encoding.y.field)} by ${fieldTitle(spec, spec.encoding.x.field)}`;
}

/** The table's columns: x, y, then every other field in order of first appearance. */
export function tableColumns(spec: ChartSpec): string[] {
  const columns = [spec.encoding.x.field, spec.encoding.y.field];
  for (const row of spec.data.values) for (const key of Object.keys(row)) if (!columns.includes(key)) columns.push(key);
  return columns;
}

/** The fields the readout shows for a mark: the tooltip list, else x, y and color. */
export function readoutFields(spec: ChartSpec): FieldDefinition[] {
  const { x, y, color, tooltip } = spec.encoding;
  if (tooltip && tooltip.length > 0) return tooltip;
  return color ? [x, y, color] : [x, y];
}

export function readoutText(spec: ChartSpec, row: ChartRow): string {
  return readoutFields(spec)
    .map((definition) => {
      const value = row[definition.field];
      const shown = value === undefined || value === null || value === "" ? "—" : String(value);
      return `${definition.title?.trim() || definition.field}: ${shown}`;
    })
    .join(" · ");
}

function csvCell(value: number | string | null | undefined): string {
  if (value === null || value === undefined) return "";
  let text = String(value);
  // A spreadsheet would run a cell that starts like a formula.
  if (typeof value === "string" && /^(\s*[=+@-]|[\t\r\n])/.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function chartCsv(spec: ChartSpec): string {
  const columns = tableColumns(spec);
  const lines = [columns.map((field) => csvCell(fieldTitle(spec, field))).join(",")];
  for (const row of spec.data.values) lines.push(columns.map((field) => csvCell(row[field])).join(","));
  return lines.join("\r\n");
}
