// Splits an assistant text into runs of Markdown and the fenced or inline
// visual blocks that are drawn by their own components.

import type { Links, Token, Tokens } from "marked";
import { StreamingLexer } from "./streamingLexer";

export type VisualKind = "mermaid" | "vega-lite" | "chart-json" | "svg" | "html" | "a2ui" | "mcp-app";

export interface MarkdownPart {
  kind: "markdown";
  tokens: Token[];
  /** The tokens' raw text: the part's identity for caching its rendering. */
  raw: string;
}

export interface VisualPart {
  kind: "visual";
  visual: VisualKind;
  source: string;
  closed: boolean;
}

export type ReplyPart = MarkdownPart | VisualPart;

export interface SplitReply {
  parts: ReplyPart[];
  /** Reference-style link definitions of the whole text, for every part's rendering. */
  links: Links;
}

export const VISUAL_LABELS: Record<VisualKind, string> = {
  mermaid: "Diagram",
  "vega-lite": "Chart",
  "chart-json": "Chart",
  svg: "Illustration",
  html: "Interactive preview",
  a2ui: "Form",
  "mcp-app": "App",
};

const FENCE_LANGUAGES: Record<string, VisualKind> = {
  "vega-lite": "vega-lite",
  mermaid: "mermaid",
  svg: "svg",
  html: "html",
  iframe: "html",
  a2ui: "a2ui",
  "mcp-app": "mcp-app",
};

const CHART_TEXT_LIMIT = 40_000;

/** A closed json block that describes a simple chart. */
export function looksLikeChart(text: string): boolean {
  if (text.length > CHART_TEXT_LIMIT || !text.includes('"encoding"')) return false;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return false;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return false;
  const spec = value as { data?: { values?: unknown }; mark?: unknown; encoding?: { x?: { field?: unknown }; y?: { field?: unknown } } };
  return (
    Array.isArray(spec.data?.values) &&
    spec.mark !== undefined &&
    spec.mark !== null &&
    spec.encoding?.x?.field !== undefined &&
    spec.encoding?.y?.field !== undefined
  );
}

function htmlVisual(token: Tokens.HTML): VisualPart | null {
  const opening = /^\s*<(svg|iframe)\b/i.exec(token.raw);
  if (!opening) return null;
  const tag = (opening[1] ?? "").toLowerCase();
  const source = token.raw.trim();
  return { kind: "visual", visual: tag === "svg" ? "svg" : "html", source, closed: source.toLowerCase().endsWith(`</${tag}>`) };
}

function fencedVisual(token: Tokens.Code): VisualPart | null {
  const opening = /^ {0,3}(`{3,}|~{3,})/.exec(token.raw);
  if (!opening) return null;
  const fence = opening[1] ?? "```";
  const lines = token.raw.trimEnd().split("\n");
  const last = (lines[lines.length - 1] ?? "").trim();
  const closed = lines.length > 1 && last.length >= fence.length && [...last].every((char) => char === fence[0]);
  const language = ((token.lang ?? "").trim().split(/\s+/)[0] ?? "").toLowerCase();
  const kind = FENCE_LANGUAGES[language] ?? (language === "json" && closed && looksLikeChart(token.text) ? "chart-json" : null);
  return kind ? { kind: "visual", visual: kind, source: token.text, closed } : null;
}

/** Splits the text; a streaming lexer tokenizes a growing text only from its last block. */
export function splitReply(text: string, lexer: StreamingLexer = new StreamingLexer()): SplitReply {
  const { tokens, links } = lexer.lex(text);
  const parts: ReplyPart[] = [];
  for (const token of tokens) {
    const visual = token.type === "html" ? htmlVisual(token as Tokens.HTML) : token.type === "code" ? fencedVisual(token as Tokens.Code) : null;
    if (visual) {
      parts.push(visual);
      continue;
    }
    const last = parts[parts.length - 1];
    if (last?.kind === "markdown") {
      last.tokens.push(token);
      last.raw += token.raw;
    } else {
      parts.push({ kind: "markdown", tokens: [token], raw: token.raw });
    }
  }
  return { parts, links };
}
