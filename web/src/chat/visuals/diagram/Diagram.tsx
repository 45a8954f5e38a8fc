// A diagram of a reply: drawn in a worker, shown as a zoomable picture,
// with a walk through its connections one at a time.

import { useEffect, useMemo, useState } from "react";
import { VisualFallback } from "../../reply/VisualFallback";
import { aspectOf, focusConnection, readConnections, svgDataUrl } from "./connections";
import { acceptDiagram, isSequence, REFUSED } from "./diagramSource";
import { drawDiagram } from "./diagramDrawer";

export interface DiagramProps {
  source: string;
}

export { LAYOUT_LIMIT_MS } from "./diagramDrawer";
const MAX_SVG = 1_000_000;
const ZOOM_STEP = 0.25;

type Drawing = { state: "waiting" } | { state: "drawn"; svg: string } | { state: "failed"; reason: string };

function useDrawing(source: string, accepted: boolean): Drawing {
  const [drawing, setDrawing] = useState<Drawing>({ state: "waiting" });
  useEffect(() => {
    if (!accepted) return;
    setDrawing({ state: "waiting" });
    return drawDiagram(source, (outcome) => {
      if ("failure" in outcome) {
        setDrawing({ state: "failed", reason: outcome.failure });
        return;
      }
      const { svg, error } = outcome.answer;
      if (typeof svg === "string" && svg.length < MAX_SVG) setDrawing({ state: "drawn", svg });
      else setDrawing({ state: "failed", reason: typeof error === "string" ? error : "This diagram is too large." });
    });
  }, [source, accepted]);
  return drawing;
}

export function Diagram({ source }: DiagramProps) {
  const accepted = useMemo(() => acceptDiagram(source), [source]);
  const drawing = useDrawing(source, accepted);
  if (!accepted) return <VisualFallback label="Diagram" reason={REFUSED} source={source} />;
  if (drawing.state === "failed") return <VisualFallback label="Diagram" reason={drawing.reason} source={source} />;
  if (drawing.state === "waiting") return <p className="chat-visual-receiving">Drawing diagram…</p>;
  return <DiagramFigure key={drawing.svg} source={source} svg={drawing.svg} />;
}

function DiagramFigure({ source, svg }: { source: string; svg: string }) {
  const sequence = isSequence(source);
  const [zoom, setZoom] = useState(1);
  const [exploring, setExploring] = useState<number | null>(null);
  const connections = useMemo(() => readConnections(svg), [svg]);
  const aspect = useMemo(() => aspectOf(svg), [svg]);
  const picture = useMemo(() => svgDataUrl(exploring === null ? svg : focusConnection(svg, exploring)), [svg, exploring]);
  const step = (delta: number) => setZoom((value) => Math.min(3, Math.max(0.5, Math.round((value + delta) * 4) / 4)));
  const current = exploring === null ? null : connections[exploring];

  return (
    <figure className="chat-visual chat-diagram">
      <figcaption className="chat-visual-caption">
        <span>{sequence ? "Sequence diagram" : "Flowchart"}</span>
        <span className="chat-visual-zoom">
          <button type="button" className="chat-visual-tool" aria-label="Zoom out" disabled={zoom <= 0.5} onClick={() => step(-ZOOM_STEP)}>
            −
          </button>
          <button type="button" className="chat-visual-tool" aria-label="Reset zoom" onClick={() => setZoom(1)}>
            {Math.round(zoom * 100)}%
          </button>
          <button type="button" className="chat-visual-tool" aria-label="Zoom in" disabled={zoom >= 3} onClick={() => step(ZOOM_STEP)}>
            +
          </button>
        </span>
      </figcaption>
      <div className="chat-diagram-scroll" role="region" aria-label="Scrollable diagram" tabIndex={0}>
        <img
          src={picture}
          alt={sequence ? "Mermaid sequence diagram" : "Mermaid flowchart"}
          style={{ width: `min(${zoom * 100}%, ${zoom * 280 * aspect}px)` }}
        />
      </div>
      {connections.length > 0 &&
        (current && exploring !== null ? (
          <div className="chat-diagram-walk">
            <button type="button" className="chat-visual-tool" aria-label="Previous connection" disabled={exploring === 0} onClick={() => setExploring(exploring - 1)}>
              ←
            </button>
            <span aria-live="polite">
              {exploring + 1}/{connections.length} · {current.caption}
            </span>
            <button
              type="button"
              className="chat-visual-tool"
              aria-label="Next connection"
              disabled={exploring === connections.length - 1}
              onClick={() => setExploring(exploring + 1)}
            >
              →
            </button>
            <button type="button" className="chat-visual-tool" onClick={() => setExploring(null)}>
              Show all
            </button>
          </div>
        ) : (
          <div className="chat-diagram-walk">
            <button type="button" className="chat-visual-tool" onClick={() => setExploring(0)}>
              Explore connections
            </button>
          </div>
        ))}
      <details>
        <summary>Diagram text</summary>
        <pre>{source}</pre>
      </details>
    </figure>
  );
}
