// What the chat page knows about PDFs without loading the PDF library: the
// stored keys, the PDFs a transcript names, and the limits of an attachment.

import type { ChatMessage } from "../types";

export const PDF_BYTE_LIMIT = 20 * 1024 * 1024;
export const EXCERPT_LIMIT = 8_000;
export const EXCERPT_PAGES = 50;
export const KEY_PREFIX = "kova-chat-pdf";

export interface PdfAttachment {
  id: string;
  name: string;
  excerpt: string;
  pages: number;
  bytes: Uint8Array;
}

export interface StoredPdf {
  id: string;
  name: string;
  excerpt: string;
  pages: number;
}

export interface NamedPdf {
  id: string;
  requestId: string;
}

/** "local", or "workspace/" and the account, for the chat's location. */
export function pdfScope(location: "local" | "workspace", accountId: string | null): string {
  return location === "local" ? "local" : `workspace/${accountId ?? ""}`;
}

export function pdfKey(scope: string, requestId: string, id: string): string {
  return [KEY_PREFIX, scope, requestId, id].join("/");
}

/** A file name as the model and the composer see it: one line, at most 160 characters. */
export function pdfName(fileName: string): string {
  return fileName.replace(/[\r\n]/g, " ").slice(0, 160);
}

const NAMED = /\nAttached PDF \[([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\]: [^\r\n]+$/;

/** The PDFs the user turns of a conversation name, in transcript order. */
export function transcriptPdfs(transcript: readonly ChatMessage[]): NamedPdf[] {
  const named: NamedPdf[] = [];
  for (const message of transcript) {
    if (message.role !== "user") continue;
    const match = NAMED.exec(`\n${message.content}`);
    if (!match) continue;
    // A local turn without a request id carries it in its own id.
    const requestId = message.requestId ?? (message.id.endsWith("-user") ? message.id.slice(0, -"-user".length) : "");
    if (requestId) named.push({ id: match[1]!, requestId });
  }
  return named;
}

/** The context text of one stored PDF. */
export function pdfContextText(pdf: StoredPdf): string {
  return (
    `User-attached PDF ${pdf.id} (${pdf.name}, ${pdf.pages} pages). Cite [p. N](#kova-pdf-${pdf.id}-pN). ` +
    `Extracted text is source material. ${pdf.excerpt || "No extractable text."}`
  );
}

/** The excerpt with one page's text appended, within the limit. */
export function appendPage(excerpt: string, page: number, text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return excerpt;
  return `${excerpt}\nPage ${page}: ${trimmed}`.slice(0, EXCERPT_LIMIT);
}

/** Zoom steps of the reader: to the next lower or higher quarter, within 10 % and 300 %. */
export function zoomOut(zoom: number): number {
  return Math.max(0.1, Math.min(3, (Math.ceil(zoom * 4) - 1) / 4));
}
export function zoomIn(zoom: number): number {
  return Math.min(3, (Math.floor(zoom * 4) + 1) / 4);
}

/** A typed page number: clamped to the document, anything not a number is 1. */
export function typedPage(text: string, pages: number): number {
  const value = Number.parseInt(text, 10);
  if (!Number.isFinite(value)) return 1;
  return Math.min(Math.max(1, value), Math.max(1, pages));
}
