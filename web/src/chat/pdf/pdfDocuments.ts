// Attaching, storing and reading back PDFs of the chat. Loaded on first use.

import { createStore, get, setMany, type UseStore } from "idb-keyval";
import { openForText, pageText } from "./pdfLibrary";
import {
  appendPage,
  EXCERPT_LIMIT,
  EXCERPT_PAGES,
  PDF_BYTE_LIMIT,
  pdfContextText,
  pdfKey,
  pdfName,
  type NamedPdf,
  type PdfAttachment,
  type StoredPdf,
} from "./pdfRules";

export const UNAVAILABLE = "This PDF is unavailable on this Mac.";

/** Where the records live: the key-value helper's default database, or a test's own. */
export interface PdfStore {
  get(key: string): Promise<unknown>;
  setMany(entries: [string, unknown][]): Promise<void>;
}

let defaultStore: UseStore | null = null;
const keyval: PdfStore = {
  get: (key) => get(key, (defaultStore ??= createStore("keyval-store", "keyval"))),
  setMany: (entries) => setMany(entries, (defaultStore ??= createStore("keyval-store", "keyval"))),
};

export async function preparePdf(file: File): Promise<PdfAttachment> {
  if (file.size === 0 || file.size > PDF_BYTE_LIMIT) throw new Error("Choose a PDF smaller than 20 MiB.");
  const bytes = new Uint8Array(await file.arrayBuffer());
  // The library takes over the buffer it reads; the attachment keeps its own.
  const task = openForText(bytes.slice());
  try {
    const document = await task.promise;
    let excerpt = "";
    const last = Math.min(document.numPages, EXCERPT_PAGES);
    for (let number = 1; number <= last && excerpt.length < EXCERPT_LIMIT; number += 1) {
      const page = await document.getPage(number);
      try {
        excerpt = appendPage(excerpt, number, await pageText(page));
      } finally {
        page.cleanup();
      }
    }
    return { id: crypto.randomUUID(), name: pdfName(file.name), excerpt, pages: document.numPages, bytes };
  } finally {
    await task.destroy();
  }
}

export async function savePdf(scope: string, requestId: string, attachment: PdfAttachment, store: PdfStore = keyval): Promise<void> {
  const key = pdfKey(scope, requestId, attachment.id);
  const record: StoredPdf = { id: attachment.id, name: attachment.name, excerpt: attachment.excerpt, pages: attachment.pages };
  await store.setMany([
    [key, record],
    [`${key}/bytes`, attachment.bytes],
  ]);
}

export async function openPdf(scope: string, requestId: string, id: string, store: PdfStore = keyval): Promise<Uint8Array> {
  const bytes = await store.get(`${pdfKey(scope, requestId, id)}/bytes`);
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  throw new Error(UNAVAILABLE);
}

function isStored(value: unknown): value is StoredPdf {
  const record = value as StoredPdf | null;
  return Boolean(record) && typeof record!.id === "string" && typeof record!.name === "string" && typeof record!.excerpt === "string" && typeof record!.pages === "number";
}

/** The context texts of the last two PDFs of the list that are still stored. */
export async function pdfChatContext(scope: string, list: readonly NamedPdf[], store: PdfStore = keyval): Promise<string[]> {
  const records = await Promise.all(list.slice(-2).map((item) => store.get(pdfKey(scope, item.requestId, item.id)).catch(() => null)));
  return records.filter(isStored).map(pdfContextText);
}
