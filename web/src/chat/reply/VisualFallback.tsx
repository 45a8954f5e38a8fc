// What stands in for a visual that cannot be drawn: its label, why, and its source.

export interface VisualFallbackProps {
  label: string;
  reason: string;
  source: string;
}

export function VisualFallback({ label, reason, source }: VisualFallbackProps) {
  return (
    <div className="chat-visual-fallback">
      <strong>{label} unavailable</strong>
      <p>{reason}</p>
      <details>
        <summary>View source</summary>
        <pre>{source}</pre>
      </details>
    </div>
  );
}
