// The timing and token figures of one finished reply.

import type { ResponseMetrics } from "../types";

export function formatDuration(ms: number): string {
  return ms < 1000 ? `${Math.round(ms)} ms` : `${(ms / 1000).toFixed(2)} s`;
}

function known(value: number | null | undefined): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

const grouped = (value: number) => value.toLocaleString();

function cost(micros: number): string {
  return (micros / 1_000_000).toLocaleString("en-US", { style: "currency", currency: "USD", minimumFractionDigits: 0, maximumFractionDigits: 6 });
}

export function ResponseMetricsView({ metrics }: { metrics: ResponseMetrics }) {
  const passes = known(metrics.passes) ? metrics.passes : 1;
  const rows: [string, string][] = [];
  if (metrics.provider) rows.push(["Provider", metrics.provider]);
  if (passes > 1) rows.push(["Model passes", String(passes)]);
  if (known(metrics.longestPauseMs)) rows.push([passes > 1 ? "Longest pause in final pass" : "Longest pause between chunks", formatDuration(metrics.longestPauseMs)]);
  if (known(metrics.inputTokens)) rows.push(["Input tokens", grouped(metrics.inputTokens)]);
  if (known(metrics.outputTokens)) rows.push(["Output tokens (excludes reported reasoning)", grouped(metrics.outputTokens)]);
  if (known(metrics.reasoningTokens)) rows.push(["Reasoning tokens", grouped(metrics.reasoningTokens)]);
  if (known(metrics.cachedTokens)) rows.push(["Cached input tokens", grouped(metrics.cachedTokens)]);
  if (known(metrics.costMicros)) rows.push(["Reported cost", cost(metrics.costMicros)]);
  rows.push(["Web searches", known(metrics.searchCalls) ? String(metrics.searchCalls) : "Count unavailable"]);
  return (
    <details className="chat-metrics">
      <summary title="Response performance details">
        <span title="Time from request start to first visible answer text">TTFT {formatDuration(metrics.ttftMs)}</span>
        {known(metrics.finishMs) && <span title="Time from request start to last visible answer text">Finished {formatDuration(metrics.finishMs)}</span>}
        {known(metrics.tokensPerSecond) ? (
          <span title="Approximate delivery rate during the final answer pass">≈{Number(metrics.tokensPerSecond.toPrecision(3))} tok/s</span>
        ) : (
          <span title="A rate needs a reported token count and text received at different times">tok/s unavailable</span>
        )}
        {known(metrics.searchCalls) && (
          <span>
            {metrics.searchCalls}
            {metrics.searchCalls === 1 ? " search" : " searches"}
          </span>
        )}
      </summary>
      {passes > 1 && <p className="chat-metrics-note">Token counts and cost cover the final model pass.</p>}
      <table>
        <tbody>
          {rows.map(([name, value]) => (
            <tr key={name}>
              <th scope="row">{name}</th>
              <td>{value}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </details>
  );
}
