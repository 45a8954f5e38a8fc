// The citation reader: the cited page of a PDF sent in this chat, with
// paging, zoom, rotation and find. Takes the transcript's place until closed.

import { useCallback, useEffect, useRef, useState } from "react";
import { TextLayer, type PDFDocumentProxy, type RenderTask } from "pdfjs-dist/legacy/build/pdf.mjs";
import { openPdf } from "./pdfDocuments";
import { openForReader, pageText } from "./pdfLibrary";
import { typedPage, zoomIn, zoomOut } from "./pdfRules";
import "./pdf-reader.css";

export interface PdfReaderProps {
  scope: string;
  requestId: string;
  id: string;
  page: number;
  onClose: () => void;
}

const LOAD_LIMIT_MS = 15_000;
const RENDER_LIMIT_MS = 10_000;
const MAX_PAGES = 500;
const PIXEL_BUDGET = 16 * 1024 * 1024;
const FIND_PAGES = 200;
const FIND_DELAY_MS = 300;

function loadError(failure: unknown): string {
  const name = (failure as { name?: string } | null)?.name;
  if (name === "PasswordException") return "This PDF is password protected. Open the original in your PDF reader.";
  return "This PDF could not be displayed. Download the original.";
}

function useDocument(scope: string, requestId: string, id: string) {
  const [doc, setDoc] = useState<PDFDocumentProxy | null>(null);
  const [error, setError] = useState("");
  const [loading, setLoading] = useState(true);
  useEffect(() => {
    let live = true;
    let task: ReturnType<typeof openForReader> | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    setDoc(null);
    setError("");
    setLoading(true);
    const fail = (text: string) => {
      if (!live) return;
      clearTimeout(timer);
      setError(text);
      setLoading(false);
    };
    openPdf(scope, requestId, id)
      .then(async (bytes) => {
        if (!live) return;
        setLoading(false);
        timer = setTimeout(() => {
          fail("PDF took too long to load. Download the original.");
          void task?.destroy();
        }, LOAD_LIMIT_MS);
        task = openForReader(bytes.slice());
        try {
          const opened = await task.promise;
          if (!live) return;
          clearTimeout(timer);
          if (opened.numPages > MAX_PAGES) {
            fail("This PDF exceeds the 500-page preview limit. Download the original.");
            void opened.destroy();
            return;
          }
          setDoc(opened);
        } catch (failure) {
          fail(loadError(failure));
        }
      })
      .catch((failure: unknown) => {
        if (!live) return;
        setLoading(false);
        setError(failure instanceof Error ? failure.message : String(failure));
      });
    return () => {
      live = false;
      clearTimeout(timer);
      void task?.destroy();
    };
  }, [scope, requestId, id]);
  return { doc, error, setError, loading };
}

function useFind(doc: PDFDocumentProxy | null, text: string) {
  const [matches, setMatches] = useState<number[]>([]);
  const [searching, setSearching] = useState(false);
  useEffect(() => {
    setMatches([]);
    if (!doc || text.trim() === "") {
      setSearching(false);
      return;
    }
    let live = true;
    const needle = text.toLowerCase();
    const timer = setTimeout(async () => {
      setSearching(true);
      const last = Math.min(doc.numPages, FIND_PAGES);
      for (let number = 1; number <= last && live; number += 1) {
        try {
          const page = await doc.getPage(number);
          const joined = (await pageText(page)).toLowerCase();
          if (live && joined.includes(needle)) setMatches((found) => [...found, number]);
        } catch {
          // A page that cannot be read has no match.
        }
      }
      if (live) setSearching(false);
    }, FIND_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [doc, text]);
  return { matches, searching };
}

export function PdfReader({ scope, requestId, id, page: cited, onClose }: PdfReaderProps) {
  const { doc, error, setError, loading } = useDocument(scope, requestId, id);
  const [page, setPage] = useState(1);
  const [pageText, setPageText] = useState("1");
  const [fit, setFit] = useState(true);
  const [zoom, setZoom] = useState(1);
  const [rotation, setRotation] = useState(0);
  const [rendering, setRendering] = useState(false);
  const [find, setFind] = useState("");
  const [renderRound, setRenderRound] = useState(0);
  const [areaWidth, setAreaWidth] = useState(0);
  const back = useRef<HTMLButtonElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const textLayer = useRef<HTMLDivElement>(null);
  const { matches, searching } = useFind(doc, find);
  const pages = doc?.numPages ?? 0;

  useEffect(() => back.current?.focus(), []);
  useEffect(() => {
    if (!doc) return;
    const first = cited <= doc.numPages ? cited : 1;
    setPage(first);
    setPageText(String(first));
  }, [doc, cited]);

  const element = area.current;
  useEffect(() => {
    if (!element) return;
    setAreaWidth(element.clientWidth);
    const observer = new ResizeObserver(() => setAreaWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, [element, doc]);

  useEffect(() => {
    const target = canvas.current;
    const layer = textLayer.current;
    if (!doc || !target || !layer || areaWidth === 0) return;
    let live = true;
    let task: RenderTask | null = null;
    let text: TextLayer | null = null;
    const timer = setTimeout(() => {
      task?.cancel();
      text?.cancel();
      if (live) setError("Page took too long to render. Download the original.");
    }, RENDER_LIMIT_MS);
    setRendering(true);
    (async () => {
      const pdfPage = await doc.getPage(page);
      const turn = (pdfPage.rotate + rotation) % 360;
      const ratio = Math.min(window.devicePixelRatio || 1, 2);
      const natural = pdfPage.getViewport({ scale: 1, rotation: turn });
      let scale = zoom;
      if (fit) {
        const usable = Math.max(1, areaWidth - 24);
        scale = Math.min(usable / natural.width, Math.sqrt((PIXEL_BUDGET - 1) / (natural.width * natural.height)) / ratio);
        setZoom(scale);
      }
      const viewport = pdfPage.getViewport({ scale, rotation: turn });
      if (viewport.width * viewport.height * ratio * ratio > PIXEL_BUDGET) {
        throw new Error("This page exceeds the render limit. Reduce zoom or download the original.");
      }
      target.width = Math.floor(viewport.width * ratio);
      target.height = Math.floor(viewport.height * ratio);
      target.style.width = `${Math.floor(viewport.width)}px`;
      target.style.height = `${Math.floor(viewport.height)}px`;
      const context = target.getContext("2d");
      if (!context) throw new Error("Page could not be rendered.");
      task = pdfPage.render({ canvas: target, canvasContext: context, viewport, transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0] });
      await task.promise;
      if (!live) return;
      layer.replaceChildren();
      layer.style.setProperty("--scale-factor", String(scale));
      layer.style.setProperty("--total-scale-factor", String(scale));
      layer.style.width = `${Math.floor(viewport.width)}px`;
      layer.style.height = `${Math.floor(viewport.height)}px`;
      text = new TextLayer({ textContentSource: pdfPage.streamTextContent(), container: layer, viewport });
      await text.render();
      pdfPage.cleanup();
    })()
      .then(() => {
        if (live) setRendering(false);
      })
      .catch((failure: unknown) => {
        if (!live) return;
        if ((failure as { name?: string } | null)?.name === "RenderingCancelledException") return;
        setRendering(false);
        setError(failure instanceof Error && failure.message ? failure.message : "Page could not be rendered.");
      })
      .finally(() => clearTimeout(timer));
    return () => {
      live = false;
      clearTimeout(timer);
      task?.cancel();
      text?.cancel();
    };
  }, [doc, page, fit, zoom, rotation, areaWidth, renderRound, setError]);

  const go = useCallback(
    (next: number) => {
      const clamped = Math.min(Math.max(1, next), Math.max(1, pages));
      setPage(clamped);
      setPageText(String(clamped));
    },
    [pages],
  );
  const chooseZoom = (value: number) => {
    setFit(false);
    setZoom(value);
  };
  const nextMatch = () => {
    const after = matches.find((number) => number > page);
    go(after ?? matches[0] ?? page);
  };

  return (
    <section
      className="pdf-reader"
      aria-label="PDF citation"
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.stopPropagation();
        onClose();
      }}
    >
      <header className="pdf-reader-head">
        <h2>PDF citation · page {cited}</h2>
        <button ref={back} type="button" className="chat-visual-tool" onClick={onClose}>
          Back to chat
        </button>
      </header>
      {loading ? (
        <p className="pdf-reader-note">Opening PDF…</p>
      ) : !doc && error ? (
        <p className="pdf-reader-error" role="alert">
          {error}
        </p>
      ) : (
        <>
          <div className="pdf-reader-tools">
            <button type="button" className="chat-visual-tool" aria-label="Previous page" disabled={page <= 1} onClick={() => go(page - 1)}>
              ‹
            </button>
            <label className="pdf-reader-page">
              Page
              <input
                type="number"
                aria-label="PDF page"
                min={1}
                max={Math.max(1, pages)}
                value={pageText}
                onChange={(event) => setPageText(event.target.value)}
                onBlur={() => go(typedPage(pageText, pages))}
                onKeyDown={(event) => {
                  if (event.key === "Enter") go(typedPage(pageText, pages));
                }}
              />
              of {doc ? pages : "…"}
            </label>
            <button type="button" className="chat-visual-tool" aria-label="Next page" disabled={page >= pages} onClick={() => go(page + 1)}>
              ›
            </button>
            <button type="button" className="chat-visual-tool" aria-label="PDF zoom out" disabled={zoom <= 0.1} onClick={() => chooseZoom(zoomOut(zoom))}>
              −
            </button>
            <span className="pdf-reader-zoom">{Math.round(zoom * 100)}%</span>
            <button type="button" className="chat-visual-tool" aria-label="PDF zoom in" disabled={zoom >= 3} onClick={() => chooseZoom(zoomIn(zoom))}>
              <span className="chat-plus">＋</span>
            </button>
            <button type="button" className="chat-visual-tool" aria-label="Fit PDF to width" aria-pressed={fit} onClick={() => setFit(true)}>
              Fit width
            </button>
            <button type="button" className="chat-visual-tool" onClick={() => setRotation((value) => (value + 90) % 360)}>
              Rotate
            </button>
            <input className="pdf-reader-find" type="search" aria-label="Find in PDF" placeholder="Find in PDF…" value={find} onChange={(event) => setFind(event.target.value)} />
            {find.trim() !== "" && (
              <span className="pdf-reader-found" role="status">
                {searching ? "Searching…" : `${matches.length} matching pages (first 200)`}
              </span>
            )}
            {matches.length > 0 && (
              <button type="button" className="chat-visual-tool" onClick={nextMatch}>
                Next match
              </button>
            )}
          </div>
          {error ? (
            <div className="pdf-reader-fallback">
              <p role="alert">{error}</p>
              {doc && (
                <button
                  type="button"
                  className="chat-visual-tool"
                  onClick={() => {
                    setFit(true);
                    setError("");
                    setRenderRound((value) => value + 1);
                  }}
                >
                  Reset zoom
                </button>
              )}
            </div>
          ) : null}
          <div ref={area} className="pdf-reader-area" hidden={Boolean(error)}>
            {rendering && <p className="pdf-reader-note">Rendering page…</p>}
            <div className="pdf-reader-page-box" style={{ visibility: rendering ? "hidden" : "visible" }}>
              <canvas ref={canvas} />
              <div ref={textLayer} className="textLayer" />
            </div>
          </div>
        </>
      )}
    </section>
  );
}
