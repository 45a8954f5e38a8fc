// A 20,000-character reply streamed into jsdom delta by delta: each delta
// re-renders the reply component (split, Markdown, sanitizer, DOM update),
// as the chat page does while a reply streams. Reports the time per delta
// over the whole reply and for its first and last tenth, which shows
// whether a delta's cost grows with the text already received. Run with
// NODE_ENV=production for React's production build, as the page has it.
// jsdom itself slows down as a run creates many documents, so its later
// figures grow even for blocks of one size; kova-reply-render-bench gives
// the figures of a real web view.

import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { ReplyContent } from "../../web/src/chat/reply/ReplyContent";
import type { ChatMessage } from "../../web/src/chat/types";
import { replyText, summary } from "./replyText";

declare const test: (name: string, body: () => Promise<void>) => void;

const DELTA = 24;

test("streamed reply, 20,000 characters", async () => {
  const text = replyText(20_000);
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

  console.log(JSON.stringify(summary(times, final, DELTA, text.length), null, 2));
  root.unmount();
});
