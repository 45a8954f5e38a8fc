// The citation reader and the PDF library arrive only when a citation is opened.

import { lazy, Suspense } from "react";
import type { PdfReaderProps } from "./PdfReader";

const PdfReader = lazy(() => import("./PdfReader").then((module) => ({ default: module.PdfReader })));

export function LazyPdfReader(props: PdfReaderProps) {
  return (
    <Suspense fallback={<p className="chat-visual-receiving">Opening PDF…</p>}>
      <PdfReader {...props} />
    </Suspense>
  );
}
