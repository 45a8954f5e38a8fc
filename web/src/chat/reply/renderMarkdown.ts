// Turns one run of Markdown tokens into HTML that is safe to insert: the
// Markdown renderer with its own image rule, the HTML sanitizer with a short
// allow-list, then a pass over the parsed result that checks every link and
// builds the image and copy controls.

import DOMPurify from "dompurify";
import { Marked, type Links, type Token, type Tokens } from "marked";

export interface Source {
  url: string;
  title: string;
  domain: string;
}

export interface RenderedMarkdown {
  html: string;
  sources: Source[];
}

const RASTER_ATTRIBUTE = "data-kova-raster";
const REMOTE_ATTRIBUTE = "data-kova-remote";
export const REMOTE_IMAGE_CLASS = "chat-load-image";
export const COPY_CODE_CLASS = "chat-copy-code";

const RASTER_LIMIT = 1_400_000;
const RASTER_URL = /^data:image\/(png|jpeg|webp|gif);base64,[A-Za-z0-9+/]*={0,2}$/;
const PDF_CITATION = /^#kova-pdf-([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})-p([1-9][0-9]{0,4})$/;

const ALLOWED_TAGS = [
  "span", "p", "br", "strong", "em", "del", "blockquote", "pre", "code", "ul", "ol", "li",
  "h1", "h2", "h3", "h4", "hr", "a", "table", "thead", "tbody", "tr", "th", "td",
];
const ALLOWED_ATTR = ["href", "title", "class", RASTER_ATTRIBUTE, REMOTE_ATTRIBUTE];

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

export function isInlineRaster(address: string): boolean {
  return address.length <= RASTER_LIMIT && RASTER_URL.test(address);
}

/** An address that parses, uses HTTPS and names no user or password; else null. */
export function secureRemoteAddress(address: string): URL | null {
  const url = parsedUrl(address);
  return url && url.protocol === "https:" && !url.username && !url.password ? url : null;
}

function parsedUrl(address: string): URL | null {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

/** The document id and page of a PDF citation link, or null. */
export function pdfCitation(address: string): { id: string; page: number } | null {
  const match = PDF_CITATION.exec(address);
  return match?.[1] && match[2] ? { id: match[1], page: Number(match[2]) } : null;
}

const markdown = new Marked({
  gfm: true,
  breaks: false,
  async: false,
  renderer: {
    image({ href, text }: Tokens.Image): string {
      if (isInlineRaster(href)) return `<span ${RASTER_ATTRIBUTE}="${escapeHtml(href)}">${escapeHtml(text)}</span>`;
      const remote = secureRemoteAddress(href);
      if (remote) return `<span ${REMOTE_ATTRIBUTE}="${escapeHtml(remote.href)}">${escapeHtml(text || "Image")}</span>`;
      return escapeHtml(text || "Image unavailable");
    },
  },
});

function sanitize(html: string): string {
  return DOMPurify.sanitize(html, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    ALLOW_DATA_ATTR: false,
    ADD_URI_SAFE_ATTR: [RASTER_ATTRIBUTE],
  });
}

function checkLink(anchor: HTMLAnchorElement, sources: Source[], seen: Set<string>): void {
  const address = anchor.getAttribute("href");
  if (address === null) return;
  if (pdfCitation(address)) return;
  const url = parsedUrl(address);
  if (!url || (url.protocol !== "http:" && url.protocol !== "https:") || url.username || url.password) {
    anchor.removeAttribute("href");
    return;
  }
  anchor.setAttribute("href", url.href);
  anchor.setAttribute("rel", "noopener noreferrer");
  anchor.setAttribute("target", "_blank");
  if (seen.has(url.href)) return;
  seen.add(url.href);
  const title = (anchor.textContent ?? "").replace(/\s+/g, " ").trim();
  sources.push({ url: url.href, title: title || url.hostname, domain: url.hostname });
}

function placeRaster(placeholder: Element, page: Document): void {
  const address = placeholder.getAttribute(RASTER_ATTRIBUTE) ?? "";
  if (!isInlineRaster(address)) {
    placeholder.removeAttribute(RASTER_ATTRIBUTE);
    return;
  }
  const image = page.createElement("img");
  image.className = "chat-raster";
  image.src = address;
  image.alt = placeholder.textContent || "Chat image";
  placeholder.replaceWith(image);
}

function placeRemote(placeholder: Element, page: Document): void {
  const url = secureRemoteAddress(placeholder.getAttribute(REMOTE_ATTRIBUTE) ?? "");
  if (!url) {
    placeholder.removeAttribute(REMOTE_ATTRIBUTE);
    return;
  }
  const button = page.createElement("button");
  button.type = "button";
  button.className = REMOTE_IMAGE_CLASS;
  button.setAttribute(REMOTE_ATTRIBUTE, url.href);
  button.textContent = `Load ${placeholder.textContent || "image"} · ${url.hostname}`;
  placeholder.replaceWith(button);
}

function wrapCode(block: Element, page: Document): void {
  const container = page.createElement("div");
  container.className = "chat-code-block";
  const copy = page.createElement("button");
  copy.type = "button";
  copy.className = COPY_CODE_CLASS;
  copy.textContent = "Copy code";
  block.replaceWith(container);
  container.append(copy, block);
}

/** The remote address a load-image button carries. */
export function remoteImageAddress(button: Element): string | null {
  return button.getAttribute(REMOTE_ATTRIBUTE);
}

/** Renders a run of Markdown tokens; `links` are the reply's reference definitions. */
export function renderMarkdown(tokens: Token[], links: Links): RenderedMarkdown {
  const list = Object.assign([...tokens], { links });
  const html = sanitize(markdown.parser(list) as string);
  const page = new DOMParser().parseFromString(`<!doctype html><body>${html}</body>`, "text/html");
  const sources: Source[] = [];
  const seen = new Set<string>();
  for (const anchor of page.body.querySelectorAll("a")) checkLink(anchor, sources, seen);
  for (const placeholder of page.body.querySelectorAll(`[${RASTER_ATTRIBUTE}]`)) placeRaster(placeholder, page);
  for (const placeholder of page.body.querySelectorAll(`span[${REMOTE_ATTRIBUTE}]`)) placeRemote(placeholder, page);
  for (const block of page.body.querySelectorAll("pre")) wrapCode(block, page);
  return { html: page.body.innerHTML, sources };
}
