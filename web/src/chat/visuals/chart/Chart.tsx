// A chart of a reply: the accepted chart description drawn in the app's
// colours, with the value under the pointer, a data table and copies.

import { useEffect, useMemo, useRef, useState } from "react";
import { call } from "../../../launcher/commands";
import { errorText } from "../../../launcher/core";
import { VisualFallback } from "../../reply/VisualFallback";
import { CodeBlock } from "../CodeBlock";
import { useWidth } from "../useWidth";
import { chartCaption, chartCsv, fieldTitle, readChart, readoutText, tableColumns, type ChartSpec } from "./chartSpec";
import { drawingSpec } from "./chartDrawing";

export interface ChartProps {
  source: string;
  inferred?: boolean;
}

const HINT = "Hover over a mark for its value.";
const DRAW_FAILED = "Couldn’t draw this chart. Show data to read its values.";
const EXPORT_WIDTH = 720;

export function Chart({ source, inferred = false }: ChartProps) {
  const result = useMemo(() => readChart(source), [source]);
  if (!result.ok) {
    if (inferred) return <CodeBlock source={source} />;
    return <VisualFallback label="Chart" reason={result.error || "Invalid chart."} source={source} />;
  }
  return <ChartFigure spec={result.spec} source={source} />;
}

function ChartFigure({ spec, source }: { spec: ChartSpec; source: string }) {
  const caption = chartCaption(spec);
  const [showData, setShowData] = useState(false);
  const [status, setStatus] = useState("");
  const [copying, setCopying] = useState(false);

  const copy = async (what: "chart image" | "CSV") => {
    setCopying(true);
    try {
      if (what === "CSV") {
        await call("utility_copy_text", { input: { text: chartCsv(spec) } });
        setStatus("CSV copied.");
      } else {
        const { chartImage } = await import("./chartView");
        const data = await chartImage(drawingSpec(spec, EXPORT_WIDTH, caption));
        await call("utility_copy_image", { input: { data } });
        setStatus("Chart image copied.");
      }
    } catch (failure) {
      const message = failure instanceof Error ? failure.message : errorText(failure);
      setStatus(`Couldn’t copy ${what}. ${message}`);
    } finally {
      setCopying(false);
    }
  };

  return (
    <figure className="chat-visual chat-chart">
      <figcaption className="chat-visual-caption">
        <span>{caption}</span>
        <button type="button" className="chat-visual-tool" onClick={() => setShowData((shown) => !shown)}>
          {showData ? "Show chart" : "Show data"}
        </button>
      </figcaption>
      {spec.description && <p className="chat-chart-description">{spec.description}</p>}
      {showData ? <ChartTable spec={spec} caption={caption} /> : <ChartPlot spec={spec} />}
      <div className="chat-visual-actions">
        <button type="button" className="chat-visual-tool" disabled={copying} onClick={() => void copy("chart image")}>
          Copy chart as image
        </button>
        <button type="button" className="chat-visual-tool" disabled={copying} onClick={() => void copy("CSV")}>
          Copy data as CSV
        </button>
        <span className="chat-visual-status" role="status">
          {status}
        </span>
      </div>
      <details>
        <summary>Chart JSON</summary>
        <CodeBlock source={source} />
      </details>
    </figure>
  );
}

function ChartPlot({ spec }: { spec: ChartSpec }) {
  const box = useRef<HTMLDivElement>(null);
  const plot = useRef<HTMLDivElement>(null);
  const containerWidth = useWidth(box);
  const width = Math.max(150, containerWidth);
  const [pointed, setPointed] = useState<number | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    const element = plot.current;
    if (!element || containerWidth === 0) return;
    let live = true;
    let release: (() => void) | null = null;
    import("./chartView")
      .then(({ showChart }) => showChart(element, drawingSpec(spec, width), (ordinal) => live && setPointed(ordinal)))
      .then((shown) => {
        if (live) {
          release = shown.release;
          setFailed(false);
        } else shown.release();
      })
      .catch(() => live && setFailed(true));
    return () => {
      live = false;
      release?.();
    };
  }, [spec, width, containerWidth]);

  const row = pointed === null ? undefined : spec.data.values[pointed];
  return (
    <div ref={box} className="chat-chart-box">
      <div ref={plot} className="chat-chart-plot" />
      <p className="chat-chart-readout" aria-live="polite">
        {failed ? DRAW_FAILED : row ? readoutText(spec, row) : HINT}
      </p>
    </div>
  );
}

function ChartTable({ spec, caption }: { spec: ChartSpec; caption: string }) {
  const columns = tableColumns(spec);
  return (
    <div className="chat-chart-table">
      <table aria-label={caption}>
        <thead>
          <tr>
            {columns.map((field) => (
              <th key={field} scope="col">
                {fieldTitle(spec, field)}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {spec.data.values.map((row, index) => (
            <tr key={index}>
              {columns.map((field) => {
                const value = row[field];
                return <td key={field}>{value === undefined || value === null || value === "" ? "—" : String(value)}</td>;
              })}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
