import { describe, expect, it } from "vitest";
import { chartCaption, chartCsv, isIsoDate, readChart, readoutText, SHAPE_ERROR, tableColumns } from "./chartSpec";
import { drawingSpec, titleLines } from "./chartDrawing";

type Spec = Record<string, unknown>;

const base = (change: (spec: Spec) => void = () => {}): string => {
  const spec: Spec = {
    mark: "bar",
    data: { values: [{ team: "A", score: 3 }, { team: "B", score: 5 }] },
    encoding: { x: { field: "team", type: "nominal" }, y: { field: "score", type: "quantitative" } },
  };
  change(spec);
  return JSON.stringify(spec);
};
const encoding = (spec: Spec) => spec.encoding as Record<string, unknown> & Record<"x" | "y", Record<string, unknown>>;
const rows = (...values: unknown[]) => (spec: Spec) => {
  spec.data = { values };
};

describe("chart descriptions", () => {
  it.each<[string, string]>([
    ["a minimal bar chart", base()],
    ["a line with a mark object, schema v6 and a title", base((s) => Object.assign(s, { $schema: "https://vega.github.io/schema/vega-lite/v6.json", title: " Scores ", mark: { type: "line", point: true, tooltip: true } }))],
    ["schema v5 with a minor version", base((s) => (s.$schema = "https://vega.github.io/schema/vega-lite/v5.2.0.json"))],
    ["width container and a height", base((s) => Object.assign(s, { width: "container", height: 1000 }))],
    ["a gap: one y null", base(rows({ team: "A", score: null }, { team: "B", score: 2 }))],
    ["a year-month temporal axis", base((s) => { rows({ t: "2024-02", v: 1 })(s); encoding(s).x = { field: "t", type: "temporal" }; encoding(s).y = { field: "v", type: "quantitative" }; })],
    ["a date-time temporal axis", base((s) => { rows({ t: "2024-02-29T10:30:00Z", v: 1 })(s); encoding(s).x = { field: "t", type: "temporal" }; encoding(s).y = { field: "v", type: "quantitative" }; })],
    ["series with a colour field and tooltips", base((s) => { rows({ team: "A", score: 1, year: "2023" }, { team: "A", score: 2, year: "2024" })(s); encoding(s).color = { field: "year", type: "nominal" }; encoding(s).tooltip = [{ field: "team", type: "nominal" }]; })],
  ])("accepts %s", (_name, source) => {
    expect(readChart(source)).toMatchObject({ ok: true });
  });

  const wide = Object.fromEntries(Array.from({ length: 17 }, (_, index) => [`f${index}`, index]));
  it.each<[string, string, string]>([
    ["a remote url data source", base((s) => (s.data = { url: "https://example.com/data.json" })), SHAPE_ERROR],
    ["url next to inline values", base((s) => ((s.data as Spec).url = "data.csv")), SHAPE_ERROR],
    ["a transform", base((s) => (s.transform = [{ filter: "datum.score > 1" }])), SHAPE_ERROR],
    ["a config", base((s) => (s.config = { background: "red" })), SHAPE_ERROR],
    ["an area mark", base((s) => (s.mark = "area")), SHAPE_ERROR],
    ["an expression in the encoding", base((s) => (encoding(s).x!.scale = { domain: { expr: "1" } })), SHAPE_ERROR],
    ["a field named __proto__", '{"mark":"bar","data":{"values":[{"__proto__":1,"b":2}]},"encoding":{"x":{"field":"__proto__","type":"nominal"},"y":{"field":"b","type":"quantitative"}}}', SHAPE_ERROR],
    ["another schema address", base((s) => (s.$schema = "https://example.com/schema/vega-lite/v5.json")), SHAPE_ERROR],
    ["a blank title", base((s) => (s.title = "   ")), SHAPE_ERROR],
    ["301 rows", base(rows(...Array.from({ length: 301 }, (_, i) => ({ team: `t${i}`, score: i })))), SHAPE_ERROR],
    ["no rows", base(rows()), SHAPE_ERROR],
    ["too long a text", `${" ".repeat(40_001)}{}`, "This chart exceeds the inline data limit."],
    ["cut-off JSON", base().slice(0, -3), "The chart contains incomplete or invalid JSON."],
    ["17 fields", base((s) => { rows({ ...wide, team: "A", score: 1 })(s); }), "A chart can contain up to 16 data fields."],
    ["a row without x", base(rows({ score: 1 })), "Every row needs an x value and a numeric y value or null."],
    ["an empty x", base(rows({ team: "", score: 1 })), "Every row needs an x value and a numeric y value or null."],
    ["a text y", base(rows({ team: "A", score: "3" })), "Every row needs an x value and a numeric y value or null."],
    ["a text on a quantitative x", base((s) => (encoding(s).x!.type = "quantitative")), "The horizontal axis requires numeric values."],
    ["month 13 on a time axis", base((s) => { rows({ team: "2024-13", score: 1 })(s); encoding(s).x!.type = "temporal"; }), "The time axis requires ISO dates."],
    ["a day beyond the month", base((s) => { rows({ team: "2023-02-29", score: 1 })(s); encoding(s).x!.type = "temporal"; }), "The time axis requires ISO dates."],
    ["a series without a label", base((s) => (encoding(s).color = { field: "missing", type: "nominal" })), "Each series needs a text label."],
    ["all values null", base(rows({ team: "A", score: null })), "There are no measured values to plot."],
  ])("refuses %s", (_name, source, error) => {
    expect(readChart(source)).toEqual({ ok: false, error });
  });

  it.each([
    ["2024", true],
    ["2024-06", true],
    ["2024-06-30", true],
    ["2024-06-31", false],
    ["2024-13", false],
    ["24-06-01", false],
    ["2024-06-01T12:00", true],
    ["2024-06-01T99:00", false],
    [20240601, false],
  ])("ISO date %s: %s", (value, ok) => {
    expect(isIsoDate(value)).toBe(ok);
  });
});

describe("showing an accepted chart", () => {
  const accepted = (source: string) => {
    const result = readChart(source);
    if (!result.ok) throw new Error(result.error);
    return result.spec;
  };

  it("names the table columns x, y, then other fields by first appearance, with titles", () => {
    const spec = accepted(base((s) => {
      rows({ note: "n", team: "A", score: 1 }, { team: "B", score: 2, extra: 3 })(s);
      encoding(s).y!.title = "Points";
    }));
    expect(tableColumns(spec)).toEqual(["team", "score", "note", "extra"]);
    expect(chartCaption(spec)).toBe("Points by team");
    expect(chartCsv(spec).split("\r\n")[0]).toBe("team,Points,note,extra");
  });

  it("guards cells that a spreadsheet would run, and quotes as CSV does", () => {
    const spec = accepted(base(rows({ team: "=SUM(A1)", score: 1, note: " +1" }, { team: "x,\"y\"", score: null, note: "-2" }, { team: "\tz", score: 3, note: "@a" })));
    expect(chartCsv(spec).split("\r\n")).toEqual(["team,score,note", "'=SUM(A1),1,' +1", '"x,""y""",,\'-2', "'\tz,3,'@a"]);
  });

  it("reads the pointed row through the tooltip list, else x, y and colour", () => {
    const spec = accepted(base((s) => {
      rows({ team: "A", score: null, year: "2024" })(s);
      encoding(s).color = { field: "year", type: "nominal", title: "Year" };
      (s.data as { values: unknown[] }).values.push({ team: "B", score: 1, year: "2024" });
    }));
    expect(readoutText(spec, spec.data.values[0]!)).toBe("team: A · score: — · Year: 2024");
  });

  it("draws in the dark palette, with series side by side on a nominal bar chart", () => {
    const spec = accepted(base((s) => {
      rows({ team: "A", score: 1, year: "2023" })(s);
      encoding(s).color = { field: "year", type: "nominal" };
    }));
    const drawing = drawingSpec(spec, 400) as Record<string, any>;
    expect(drawing.height).toBe(210);
    expect(drawing.data.values).toEqual([{ ordinal: 0, x: "A", y: 1, series: "2023" }]);
    expect(drawing.encoding.xOffset).toEqual({ field: "series" });
    expect(drawing.encoding.color.scale.range[0]).toBe("#b9a6ff");
    expect(drawing.config.axis.gridColor).toBe("#413a49");
    const titled = drawingSpec(spec, 720, "Scores") as Record<string, any>;
    expect(titled).toMatchObject({ height: 300, padding: 14, title: { text: ["Scores"], anchor: "start", fontSize: 17 } });
  });

  it("breaks a long title at spaces into lines of at most 65 characters", () => {
    const lines = titleLines(`${"word ".repeat(30)}${"x".repeat(70)}`);
    expect(lines.every((line) => line.length <= 65)).toBe(true);
    expect(lines.join(" ").replace(/\s+/g, " ")).toBe(`${"word ".repeat(30)}${"x".repeat(70)}`.trim().replace("x".repeat(70), `${"x".repeat(65)} ${"x".repeat(5)}`));
  });
});
