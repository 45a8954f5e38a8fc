// Reading the html and svg visuals of a reply: an html block that is only an
// iframe becomes an embed (or its srcdoc the HTML to run), and an svg is
// kept only as sanitized, self-contained SVG.

import DOMPurify from "dompurify";
import type { WidgetPolicy } from "./WidgetFrame";

export const MAX_SVG_SOURCE = 100_000;
const SVG_NAMESPACE = "http://www.w3.org/2000/svg";

export interface HtmlVisual {
  html: string;
  policy?: WidgetPolicy;
  /** The embed's host, for the load button. */
  host?: string;
}

function decodeEntities(value: string): string {
  return value.replace(/&(lt|gt|quot|apos|amp);/g, (_, name: string) => ({ lt: "<", gt: ">", quot: '"', apos: "'", amp: "&" })[name]!);
}

const IFRAME_ONLY = /^<iframe\b(?:[^>"']|"[^"]*"|'[^']*')*?\s(src|srcdoc)\s*=\s*("([^"]*)"|'([^']*)')(?:[^>"']|"[^"]*"|'[^']*')*>\s*<\/iframe\s*>$/i;

export function readHtmlVisual(source: string): HtmlVisual {
  const match = IFRAME_ONLY.exec(source.trim());
  if (!match) return { html: source };
  const value = decodeEntities(match[3] ?? match[4] ?? "");
  if (match[1]!.toLowerCase() === "srcdoc") return { html: value };
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return { html: source };
  }
  if (url.protocol !== "https:" || url.username !== "" || url.password !== "") return { html: source };
  return { html: "", policy: { embed: value }, host: url.hostname };
}

/** The sanitized picture as a data address, or null when nothing safe remains. */
export function svgPicture(source: string): string | null {
  if (source.length > MAX_SVG_SOURCE) return null;
  const withNamespace = /<svg\b[^>]*\sxmlns\s*=/i.test(source) ? source : source.replace(/<svg\b/i, `<svg xmlns="${SVG_NAMESPACE}"`);
  const clean = DOMPurify.sanitize(withNamespace, {
    USE_PROFILES: { svg: true, svgFilters: true },
    FORBID_TAGS: ["style", "image", "a", "use", "foreignObject", "animate", "animateMotion", "animateTransform", "set"],
    FORBID_ATTR: ["style", "href", "xlink:href"],
  });
  const parsed = new DOMParser().parseFromString(clean, "image/svg+xml");
  const root = parsed.documentElement;
  if (!root || root.localName !== "svg" || root.namespaceURI !== SVG_NAMESPACE) return null;
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(clean)}`;
}
