// A 20,000-character reply streamed into the page delta by delta: each delta
// re-renders the reply component (split, Markdown, sanitizer, DOM update),
// as the chat page does while a reply streams. Reports the time per delta
// over the whole reply and for its first and last tenth, which shows
// whether a delta's cost grows with the text already received. Run with
// NODE_ENV=production for React's production build, as the page has it.

import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { ReplyContent } from "../../web/src/chat/reply/ReplyContent";
import type { ChatMessage } from "../../web/src/chat/types";

declare const test: (name: string, body: () => Promise<void>) => void;

const TARGET = 20_000;
const DELTA = 24;

function replyText(): string {
  const blocks = [
    "## Section {n}\n\nThe **index** covers every workspace; see [the notes](https://example.com/notes/{n}) and `config.toml`.\n\n",
    "- First point about item {n}\n- Second point with *emphasis*\n- Third point\n\n",
    "| key | value |\n|---|---|\n| a{n} | 1 |\n| b{n} | 2 |\n\n",
    "```ts\nconst value{n} = compute({n});\nconsole.log(value{n});\n```\n\n",
    "> A quoted remark number {n}, kept short.\n\n",
    "A paragraph that runs on for a while so that the text has ordinary prose in it as well, number {n}.\n\n",
  ];
  let text = "";
  for (let n = 0; text.length < TARGET; n += 1) text += blocks[n % blocks.length]!.replaceAll("{n}", String(n));
  return text.slice(0, TARGET);
}

const percentile = (sorted: number[], share: number) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))]!;
const mean = (values: number[]) => values.reduce((sum, value) => sum + value, 0) / values.length;

test("streamed reply, 20,000 characters", async () => {
  const text = replyText();
  const holder = document.createElement("div");
  document.body.append(holder);
  const root = createRoot(holder);
  const noop = () => undefined;
  const show = (content: string, status: ChatMessage["status"]) =>
    flushSync(() => root.render(<ReplyContent message={{ id: "a", role: "assistant", content, status }} onCopy={noop} onOpenUrl={noop} />));

  const times: number[] = [];
  for (let end = DELTA; end < text.length + DELTA; end += DELTA) {
    const content = text.slice(0, Math.min(end, text.length));
    const started = performance.now();
    show(content, "streaming");
    times.push(performance.now() - started);
  }
  const started = performance.now();
  show(text, "complete");
  const final = performance.now() - started;

  const tenth = Math.max(1, Math.floor(times.length / 10));
  const sorted = [...times].sort((a, b) => a - b);
  const line = (name: string, value: number) => console.log(`${name.padEnd(34)} ${value.toFixed(3)} ms`);
  console.log(`${times.length} deltas of ${DELTA} characters, ${text.length} characters in all`);
  line("mean per delta", mean(times));
  line("median per delta", percentile(sorted, 0.5));
  line("95th percentile per delta", percentile(sorted, 0.95));
  line("mean per delta, first tenth", mean(times.slice(0, tenth)));
  line("mean per delta, last tenth", mean(times.slice(-tenth)));
  line("final render (complete)", final);
  line("whole stream", times.reduce((sum, value) => sum + value, 0));
  root.unmount();
});
