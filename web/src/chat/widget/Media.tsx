// The html and svg visuals of a reply: an illustration as a sanitized
// picture, an interactive preview only after the user asks for it.

import { useMemo, useState } from "react";
import { VisualFallback } from "../reply/VisualFallback";
import { readHtmlVisual, svgPicture, MAX_SVG_SOURCE } from "./media";
import { WidgetFrame } from "./WidgetFrame";

export interface MediaProps {
  kind: "html" | "svg";
  source: string;
}

export function Media({ kind, source }: MediaProps) {
  const picture = useMemo(() => (kind === "svg" ? svgPicture(source) : null), [kind, source]);
  const html = useMemo(() => (kind === "html" ? readHtmlVisual(source) : null), [kind, source]);
  const [running, setRunning] = useState(false);

  if ((kind === "svg" && !picture) || source.length > MAX_SVG_SOURCE) {
    return <VisualFallback label={kind} reason="Use a self-contained visual under 100,000 characters." source={source} />;
  }
  return (
    <figure className="chat-visual">
      <figcaption>{kind === "svg" ? "Illustration" : "Interactive preview"}</figcaption>
      {picture && <img className="chat-svg" src={picture} alt="SVG illustration" />}
      {html &&
        (running ? (
          <WidgetFrame html={html.html} policy={html.policy} title="Interactive HTML preview" />
        ) : (
          <button type="button" className="chat-visual-run" onClick={() => setRunning(true)}>
            {html.host ? `Load embed from ${html.host}` : "Run interactive preview"}
          </button>
        ))}
      <details>
        <summary>View source</summary>
        <pre>{source}</pre>
      </details>
    </figure>
  );
}
