// One assistant turn: its Markdown as safe HTML, its visual blocks, its
// sources and the copy controls.

import { memo, useMemo, useRef, type MouseEvent as ReactMouseEvent } from "react";
import { call } from "../../launcher/commands";
import type { ChatMessage } from "../types";
import { COPY_CODE_CLASS, pdfCitation, REMOTE_IMAGE_CLASS, remoteImageAddress, renderMarkdown, type RenderedMarkdown, type Source } from "./renderMarkdown";
import { StreamingLexer } from "./streamingLexer";
import { splitReply, VISUAL_LABELS, type SplitReply, type VisualPart } from "./splitReply";
import { VisualFallback } from "./VisualFallback";
import { Media } from "../widget/Media";
import { LazyChart, LazyDiagram, LazyForm, LazyMcpView } from "../visuals/LazyVisuals";

const MAX_VISUALS = 6;

export interface ReplyContentProps {
  message: ChatMessage;
  onCopy: (text: string) => void;
  onOpenUrl: (url: string) => void;
  onReply?: (text: string, appId?: string) => void;
  onPdf?: (id: string, page: number) => void;
  busy?: boolean;
  local?: boolean;
}

type Drawn = { kind: "html"; key: string; blocks: string[] } | { kind: "visual"; key: string; part: VisualPart; index: number };

/** The plain text shown for a turn that has no Markdown to render. */
export function plainContent(message: ChatMessage): string {
  if (message.content) return message.content;
  if (message.status === "streaming") return message.activities?.length ? "Working with Mac apps…" : "Thinking…";
  if (message.status === "error" || message.status === "failed") return "Response unavailable";
  return "";
}

function isStreaming(message: ChatMessage): boolean {
  return message.status === "streaming" || message.status === "running";
}

/**
 * Renders each Markdown block once: while a reply streams only its last
 * block changes, so only that block goes through the renderer and the
 * sanitizer again. Blocks that the latest text no longer has are forgotten.
 */
function renderParts(cache: Map<string, RenderedMarkdown>, split: SplitReply): { drawn: Drawn[]; sources: Source[] } {
  const drawn: Drawn[] = [];
  const sources: Source[] = [];
  const seen = new Set<string>();
  const used = new Set<string>();
  const linksKey = JSON.stringify(split.links);
  let closedVisuals = 0;
  split.parts.forEach((part, position) => {
    if (part.kind === "visual") {
      drawn.push({ kind: "visual", key: String(position), part, index: part.closed ? closedVisuals : -1 });
      if (part.closed) closedVisuals += 1;
      return;
    }
    const blocks: string[] = [];
    for (const token of part.tokens) {
      const key = `${linksKey}\u0000${token.raw}`;
      used.add(key);
      let rendered = cache.get(key);
      if (!rendered) {
        rendered = renderMarkdown([token], split.links);
        cache.set(key, rendered);
      }
      if (rendered.html !== "") blocks.push(rendered.html);
      for (const source of rendered.sources) {
        if (seen.has(source.url)) continue;
        seen.add(source.url);
        sources.push(source);
      }
    }
    drawn.push({ kind: "html", key: String(position), blocks });
  });
  for (const key of cache.keys()) if (!used.has(key)) cache.delete(key);
  return { drawn, sources };
}

/** One rendered block; unchanged blocks are skipped while the reply grows. */
const MarkdownBlock = memo(function MarkdownBlock({ html }: { html: string }) {
  return <div className="chat-block" dangerouslySetInnerHTML={{ __html: html }} />;
});

interface VisualBlockProps {
  part: VisualPart;
  index: number;
  streaming: boolean;
  busy: boolean;
  local: boolean;
  onReply?: (text: string, appId?: string) => void;
}

function VisualBlock({ part, index, streaming, busy, local, onReply }: VisualBlockProps) {
  const label = VISUAL_LABELS[part.visual];
  if (!part.closed) {
    if (streaming) return <p className="chat-visual-receiving">Receiving {label.toLowerCase()}…</p>;
    return <VisualFallback label={label} reason="The visual block was interrupted." source={part.source} />;
  }
  if (index >= MAX_VISUALS) return <VisualFallback label={label} reason="Too many visuals in one reply." source={part.source} />;
  if (part.visual === "html" || part.visual === "svg") return <Media kind={part.visual} source={part.source} />;
  if (part.visual === "vega-lite" || part.visual === "chart-json") {
    return <LazyChart source={part.source} inferred={part.visual === "chart-json"} />;
  }
  if (part.visual === "mermaid") return <LazyDiagram source={part.source} />;
  if (part.visual === "a2ui") {
    return <LazyForm source={part.source} disabled={busy || !onReply} onReply={(text) => onReply?.(text)} />;
  }
  return <LazyMcpView source={part.source} local={local} disabled={busy} onReply={onReply} />;
}

export function ReplyContent({ message, onCopy, onOpenUrl, onPdf, onReply, busy = false, local = false }: ReplyContentProps) {
  const cache = useRef(new Map<string, RenderedMarkdown>());
  const markdownTurn = message.role === "assistant" && message.content !== "";
  const lexer = useRef(new StreamingLexer());
  const split = useMemo(() => (markdownTurn ? splitReply(message.content, lexer.current) : null), [markdownTurn, message.content]);
  const { drawn, sources } = useMemo(() => (split ? renderParts(cache.current, split) : { drawn: [], sources: [] }), [split]);

  if (!split) return <div className="chat-reply chat-reply-plain">{plainContent(message)}</div>;

  const streaming = isStreaming(message);
  const finished = !streaming && message.content.trim() !== "";
  const withSources = finished && sources.length > 0;

  const click = (event: ReactMouseEvent<HTMLDivElement>) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    const loadButton = target.closest(`button.${REMOTE_IMAGE_CLASS}`);
    if (loadButton instanceof HTMLButtonElement) {
      if (!loadButton.disabled) void loadRemoteImage(loadButton);
      return;
    }
    const copyButton = target.closest(`button.${COPY_CODE_CLASS}`);
    if (copyButton) {
      onCopy(copyButton.parentElement?.querySelector("code")?.textContent ?? "");
      return;
    }
    const link = target.closest("a");
    if (link && event.currentTarget.contains(link)) {
      event.preventDefault();
      const address = link.getAttribute("href");
      if (!address) return;
      const citation = pdfCitation(address);
      if (citation) onPdf?.(citation.id, citation.page);
      else onOpenUrl(address);
    }
  };

  return (
    <>
      <div
        className="chat-reply chat-reply-markdown"
        aria-busy={busy || undefined}
        onClick={click}
        {...(withSources ? { tabIndex: 0, role: "group", "aria-label": "Answer", "aria-keyshortcuts": "ArrowDown", "data-reply-sources": "" } : {})}
      >
        {drawn.map((item) =>
          item.kind === "html" ? (
            <div key={item.key} className="chat-markdown">
              {item.blocks.map((html, index) => (
                <MarkdownBlock key={index} html={html} />
              ))}
            </div>
          ) : (
            <VisualBlock key={item.key} part={item.part} index={item.index} streaming={streaming} busy={busy} local={local} onReply={onReply} />
          ),
        )}
      </div>
      {withSources && (
        <section className="chat-sources" aria-label="Sources">
          <header>
            <strong>Sources</strong>
            <span>↓ from answer · ↑ from empty draft · Enter copies URL</span>
          </header>
          {sources.map((source) => (
            <button
              key={source.url}
              type="button"
              className="chat-source"
              data-source-button=""
              title={source.url}
              aria-label={`Copy URL for ${source.title} · ${source.domain}`}
              onClick={() => onCopy(source.url)}
            >
              <span className="chat-source-title">{source.title}</span>
              <span className="chat-source-domain">{source.domain}</span>
              <span className="chat-source-copy">Copy URL</span>
              <kbd>↵ Copy</kbd>
            </button>
          ))}
        </section>
      )}
      {finished && (
        <div className="chat-reply-actions">
          <button type="button" title="Copy the full reply as Markdown" onClick={() => onCopy(message.content)}>
            Copy reply
          </button>
        </div>
      )}
    </>
  );
}

async function loadRemoteImage(button: HTMLButtonElement): Promise<void> {
  const url = remoteImageAddress(button);
  if (!url) return;
  const before = button.textContent ?? "";
  button.disabled = true;
  try {
    const data = await call("utility_chat_image", { url });
    if (!button.isConnected) return;
    if (typeof data !== "string" || !/^data:image\//.test(data)) throw new Error("not an image");
    const image = document.createElement("img");
    image.className = "chat-raster";
    image.src = data;
    image.alt = before;
    button.replaceWith(image);
  } catch {
    button.disabled = false;
    button.textContent = `Retry ${before}`;
  }
}
