// The PDF library with its worker from the application's own files. No font
// code is generated (eval stays off) and no WebAssembly is compiled: the
// page's policy allows neither, and the library has plain fallbacks.

import { getDocument, GlobalWorkerOptions, type PDFDocumentLoadingTask } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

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
