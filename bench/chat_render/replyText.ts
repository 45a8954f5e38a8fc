// The reply both benchmarks stream, and the figures they report.

export function replyText(length: number): string {
  const blocks = [
    "## Section {n}\n\nThe **index** covers every workspace; see [the notes](https://example.com/notes/{n}) and `config.toml`.\n\n",
    "- First point about item {n}\n- Second point with *emphasis*\n- Third point\n\n",
    "| key | value |\n|---|---|\n| a{n} | 1 |\n| b{n} | 2 |\n\n",
    "```ts\nconst value{n} = compute({n});\nconsole.log(value{n});\n```\n\n",
    "> A quoted remark number {n}, kept short.\n\n",
    "A paragraph that runs on for a while so that the text has ordinary prose in it as well, number {n}.\n\n",
  ];
  let text = "";
  for (let n = 0; text.length < length; n += 1) text += blocks[n % blocks.length]!.replaceAll("{n}", String(n));
  return text.slice(0, length);
}

export interface Summary {
  deltas: number;
  deltaCharacters: number;
  characters: number;
  meanMs: number;
  medianMs: number;
  p95Ms: number;
  firstTenthMeanMs: number;
  lastTenthMeanMs: number;
  finalRenderMs: number;
  totalMs: number;
}

const mean = (values: number[]) => values.reduce((sum, value) => sum + value, 0) / Math.max(1, values.length);

export function summary(times: number[], final: number, deltaCharacters: number, characters: number): Summary {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (share: number) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))] ?? 0;
  const tenth = Math.max(1, Math.floor(times.length / 10));
  return {
    deltas: times.length,
    deltaCharacters,
    characters,
    meanMs: mean(times),
    medianMs: at(0.5),
    p95Ms: at(0.95),
    firstTenthMeanMs: mean(times.slice(0, tenth)),
    lastTenthMeanMs: mean(times.slice(-tenth)),
    finalRenderMs: final,
    totalMs: times.reduce((sum, value) => sum + value, 0),
  };
}
