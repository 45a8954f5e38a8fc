// The streamed-reply benchmark as a script for a real page: renders a
// 20,000-character reply into the page delta by delta with the reply
// component and answers the time of each delta. Built into one script by
// build_page_bench.mjs; kova-reply-render-bench runs it in the program's
// own web view.

import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { ReplyContent } from "../../web/src/chat/reply/ReplyContent";
import type { ChatMessage } from "../../web/src/chat/types";
import { replyText, summary, type Summary } from "./replyText";

const DELTA = 24;

declare global {
  interface Window {
    __replyBench?: Summary | { error: string } | null;
  }
}

/** Starts the run; its summary lands in window.__replyBench. Each delta yields to the page afterwards, as a stream's messages do. */
export function start(): void {
  window.__replyBench = null;
  run().then(
    (result) => (window.__replyBench = result),
    (failure: unknown) => (window.__replyBench = { error: String(failure) }),
  );
}

async function run(): Promise<Summary> {
  const text = replyText(20_000);
  const holder = document.createElement("div");
  holder.style.cssText = "position:fixed;inset:0;overflow:auto;background:#18151d;color:#f4eff8";
  document.body.append(holder);
  const root = createRoot(holder);
  const noop = () => undefined;
  const show = (content: string, status: ChatMessage["status"]) =>
    flushSync(() => root.render(<ReplyContent message={{ id: "a", role: "assistant", content, status }} onCopy={noop} onOpenUrl={noop} />));
  const times: number[] = [];
  for (let end = DELTA; end < text.length + DELTA; end += DELTA) {
    const started = performance.now();
    show(text.slice(0, Math.min(end, text.length)), "streaming");
    // Reading a layout value makes the engine lay out the new text, as a painted frame would.
    void holder.scrollHeight;
    times.push(performance.now() - started);
    await new Promise((done) => setTimeout(done, 0));
  }
  const started = performance.now();
  show(text, "complete");
  void holder.scrollHeight;
  const final = performance.now() - started;
  root.unmount();
  holder.remove();
  return summary(times, final, DELTA, text.length);
}
