// The PDF library with its worker from the application's own files. No font
// code is generated (eval stays off) and no WebAssembly is compiled: the
// page's policy allows neither, and the library has plain fallbacks.

// The library's broadly compatible build: its newest build calls language
// features that the system web view does not have yet.
import { getDocument, GlobalWorkerOptions, type PDFDocumentLoadingTask, type PDFPageProxy } from "pdfjs-dist/legacy/build/pdf.mjs";
import workerUrl from "pdfjs-dist/legacy/build/pdf.worker.min.mjs?url";

if (typeof window !== "undefined" && typeof Worker !== "undefined") GlobalWorkerOptions.workerSrc = workerUrl;

const SAFE = { isEvalSupported: false, useWasm: false } as const;

/** Opened for reading text when a PDF is attached. */
export function openForText(bytes: Uint8Array): PDFDocumentLoadingTask {
  return getDocument({ data: bytes, ...SAFE, useSystemFonts: true, disableFontFace: true, stopAtErrors: true });
}

/** Opened for the reader: bounded images, the character maps and fonts under /pdf/. */
export function openForReader(bytes: Uint8Array): PDFDocumentLoadingTask {
  return getDocument({
    data: bytes,
    ...SAFE,
    maxImageSize: 16 * 1024 * 1024,
    stopAtErrors: true,
    cMapUrl: "/pdf/cmaps/",
    cMapPacked: true,
    standardFontDataUrl: "/pdf/standard_fonts/",
    wasmUrl: "/pdf/wasm/",
  });
}

/**
 * A page's text items joined with spaces. Read from the library's text
 * stream by hand: its own reader iterates the stream with `for await`, which
 * the system web view's streams do not offer yet.
 */
export async function pageText(page: PDFPageProxy): Promise<string> {
  const reader = page.streamTextContent().getReader();
  const parts: string[] = [];
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    for (const item of (value as { items: { str?: string }[] }).items) parts.push(item.str ?? "");
  }
  return parts.join(" ");
}
