// Draw: a private drawing canvas whose scene and library are saved on this
// machine, with the starter shapes, the user's tool keys and Ask AI.

import { exportToBlob, getSceneVersion, mergeLibraryItems } from "@excalidraw/excalidraw";
import type { AppState, BinaryFiles, ExcalidrawImperativeAPI, LibraryItems } from "@excalidraw/excalidraw/types";
import type { OrderedExcalidrawElement } from "@excalidraw/excalidraw/element/types";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { DrawCanvas } from "../../capture/DrawCanvas";
import { handleToolKey } from "../../shortcuts";
import { errorText } from "../core";
import { usePackage, usePackageDocument } from "./PackageHost";
import { starterItems, withStarterShapes } from "./starterLibrary";

/** What is kept of the canvas's view state. */
const KEPT_STATE = ["viewBackgroundColor", "scrollX", "scrollY", "zoom", "currentItemStrokeColor", "currentItemBackgroundColor"] as const;

export interface CanvasDocument {
  elements: readonly OrderedExcalidrawElement[];
  appState: Partial<Pick<AppState, (typeof KEPT_STATE)[number]>>;
  files: BinaryFiles;
}

const DEFAULT_CANVAS: CanvasDocument = { elements: [], appState: { viewBackgroundColor: "#ffffff" }, files: {} };
const EXPORT_SIDE = 2048;

export function keptState(appState: Partial<AppState>): CanvasDocument["appState"] {
  const kept: Record<string, unknown> = {};
  for (const key of KEPT_STATE) if (appState[key] !== undefined) kept[key] = appState[key];
  return kept as CanvasDocument["appState"];
}

/** Changes only with the drawing, the view (background, scroll, zoom, colours) or the embedded files. */
export function canvasSignature(elements: readonly OrderedExcalidrawElement[], appState: Partial<AppState>, files: BinaryFiles): string {
  return JSON.stringify([getSceneVersion(elements), keptState(appState), Object.keys(files).sort()]);
}

export function DrawPackage() {
  const host = usePackage();
  const canvas = usePackageDocument<CanvasDocument>("canvas", DEFAULT_CANVAS);
  const [starters, setStarters] = useState<LibraryItems | null>(null);
  const library = usePackageDocument<LibraryItems | null>("library", null);
  const [api, setApi] = useState<ExcalidrawImperativeAPI | null>(null);
  const [hasElements, setHasElements] = useState(false);
  const [preparing, setPreparing] = useState(false);
  const [error, setError] = useState("");
  const signature = useRef<string | null>(null);
  const page = useRef<HTMLElement>(null);

  useEffect(() => {
    let live = true;
    starterItems().then(
      (items) => live && setStarters(items),
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, []);

  const ready = canvas.ready && library.ready && starters !== null;
  // Taken once, when both documents are ready: later saves do not reload the canvas.
  const initialData = useMemo(() => {
    if (!ready) return null;
    const saved = canvas.value;
    signature.current = canvasSignature(saved.elements, saved.appState as Partial<AppState>, saved.files);
    return {
      elements: saved.elements,
      appState: {
        currentItemStrokeColor: "#1971c2",
        currentItemBackgroundColor: "transparent",
        ...saved.appState,
        activeTool: { type: "rectangle" as const, locked: false, customType: null, lastActiveTool: null, fromSelection: false },
      },
      files: saved.files,
      libraryItems: library.value ?? starters,
      scrollToContent: true,
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready]);

  useEffect(() => {
    if (!api) return;
    setHasElements(api.getSceneElements().length > 0);
    // Once the canvas has taken its starting data.
    const frame = window.requestAnimationFrame(() => api.setActiveTool({ type: "rectangle", locked: false }));
    return () => window.cancelAnimationFrame(frame);
  }, [api]);

  // Tool keys inside the page, or on the body, select the canvas's tools.
  useEffect(() => {
    if (!api) return;
    const onKey = (event: KeyboardEvent) => {
      const target = event.target as Node | null;
      if (target !== document.body && !page.current?.contains(target)) return;
      handleToolKey(event, { shortcuts: host.shortcuts }, (tool) => api.setActiveTool({ type: tool as "selection" }), target === document.body);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [api, host.shortcuts]);

  const onChange = useCallback(
    (elements: readonly OrderedExcalidrawElement[], appState: AppState, files: BinaryFiles) => {
      setHasElements(elements.some((element) => !element.isDeleted));
      const next = canvasSignature(elements, appState, files);
      if (next === signature.current) return;
      signature.current = next;
      canvas.update({ elements, appState: keptState(appState), files });
    },
    [canvas],
  );

  const addStarterShapes = () => {
    if (!api || !starters) return;
    setError("");
    api
      .updateLibrary({ libraryItems: (current) => withStarterShapes(current, starters, mergeLibraryItems), merge: false, openLibraryMenu: true })
      .catch((failure: unknown) => setError(errorText(failure)));
  };

  const askAi = async () => {
    if (!api) return;
    setPreparing(true);
    setError("");
    try {
      const elements = api.getSceneElements();
      const blob = await exportToBlob({
        elements,
        appState: { ...api.getAppState(), exportBackground: true },
        files: api.getFiles(),
        mimeType: "image/png",
        maxWidthOrHeight: EXPORT_SIDE,
      });
      await host.askAI({ text: "Help me think through this drawing.", image: new File([blob], "drawing.png", { type: "image/png" }) });
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setPreparing(false);
    }
  };

  const failed = canvas.status === "error" || library.status === "error";
  const state = failed
    ? "Not saved"
    : !canvas.ready || !library.ready
      ? "Opening saved drawing…"
      : canvas.status === "saving" || library.status === "saving"
        ? "Saving…"
        : "Saved on this Mac";
  const documentError = canvas.error || library.error;

  return (
    <section className="package-page draw-package" aria-label="Draw" ref={page}>
      <div className="package-toolbar">
        <span className="package-save-state" role="status">
          {state}
        </span>
        <span className="package-toolbar-space" />
        <button type="button" disabled={!api} onClick={addStarterShapes}>
          Add starter shapes
        </button>
        {host.openShortcuts && (
          <button type="button" onClick={() => host.openShortcuts?.("Draw & annotation")}>
            Tool shortcuts
          </button>
        )}
        <button type="button" disabled={!api || !hasElements || preparing} onClick={() => void askAi()}>
          {preparing ? "Preparing…" : "Ask AI ↗"}
        </button>
      </div>
      <div className="draw-stage">
        {initialData ? (
          <DrawCanvas
            shortcuts={{ shortcuts: host.shortcuts }}
            excalidrawAPI={setApi}
            initialData={initialData}
            onChange={onChange}
            onLibraryChange={(items) => library.update(items)}
          />
        ) : (
          documentError === "" && <p className="package-opening">Opening saved drawing…</p>
        )}
      </div>
      {(error || documentError) && (
        <p className="package-error" role="alert">
          {error || documentError}
        </p>
      )}
    </section>
  );
}
