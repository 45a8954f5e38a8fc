// Annotates one screenshot: the picture under a drawing canvas with red
// marker defaults, a crop by dragging a region, stepping to the previous or
// next screenshot, hiding it for later, saving it to the capture folder or
// finishing it. Unfinished work is kept as a draft in Recents.

import {
  CaptureUpdateAction,
  convertToExcalidrawElements,
  exportToCanvas,
  getCommonBounds,
  newElementWith,
  viewportCoordsToSceneCoords,
} from "@excalidraw/excalidraw";
import type { ExcalidrawElement } from "@excalidraw/excalidraw/element/types";
import type { AppState, BinaryFiles, ExcalidrawImperativeAPI } from "@excalidraw/excalidraw/types";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Skeleton } from "../desktop";
import { chordAria, chordFor, chordLabel, handleToolKey, isFreeKeyTarget, matchesShortcut, type ShortcutChoices } from "../shortcuts";
import { errorText, invoke, writeStored, readStored } from "./core";
import { fitView, proposeCrop, type Rect } from "./cropRules";
import { DrawCanvas } from "./DrawCanvas";
import { readDraft, startDraftSaver, type DraftSaver } from "./draftStore";
import { pngSize } from "./pngSize";

export interface CaptureEditorProps {
  name: string;
  cloud: boolean;
  previous?: string;
  next?: string;
  shortcuts: ShortcutChoices | null;
  onDone: () => void;
}

const SAVED_APP_STATE = [
  "zoom", "scrollX", "scrollY", "activeTool", "currentItemStrokeColor", "currentItemStrokeWidth", "currentItemStrokeStyle",
  "currentItemBackgroundColor", "currentItemFillStyle", "currentItemRoughness", "currentItemRoundness", "currentItemOpacity",
  "currentItemStartArrowhead", "currentItemEndArrowhead", "currentItemArrowType",
] as const;

const INITIAL_APP_STATE = {
  viewBackgroundColor: "transparent",
  currentItemStrokeColor: "#ff0c01",
  currentItemBackgroundColor: "transparent",
  currentItemRoughness: 0,
  currentItemStrokeWidth: 4,
  currentItemEndArrowhead: "arrow",
  activeTool: { type: "rectangle", customType: null, locked: false, lastActiveTool: null },
};

const CROP_TIP_KEY = "kova-screenshot-crop-tip-seen";

interface Draft {
  scene: { elements: readonly ExcalidrawElement[]; files: BinaryFiles; appState: Record<string, unknown> };
  crop?: Rect;
  fitted: boolean;
  viewport?: { width: number; height: number };
  widths: { arrow?: number; other?: number };
}

interface Loaded {
  width: number;
  height: number;
  imageUrl: string;
  image: HTMLImageElement;
  draft: Draft;
  restored: boolean;
}

function parseDraft(text: string): Draft {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw "Could not read the saved Draw draft.";
  }
  const draft = value as Partial<Draft> | null;
  const scene = draft?.scene as Partial<Draft["scene"]> | undefined;
  if (!draft || !scene || !Array.isArray(scene.elements) || !scene.files || !scene.appState || !draft.widths)
    throw "Could not read the saved Draw draft.";
  return draft as Draft;
}

async function loadImage(url: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = url;
  await image.decode();
  return image;
}

// The library's corner style that scales with the shape.
const ADAPTIVE_RADIUS = 3;

const toolKind = (tool: string) => (tool === "arrow" ? "arrow" : "other");

// The arrow a first click started, waiting for the click that sets its tip.
const waitingMark = (appState: AppState) => (appState.multiElement?.type === "arrow" ? appState.multiElement : null);

export function CaptureEditor({ name, cloud, previous, next, shortcuts, onDone }: CaptureEditorProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [error, setError] = useState("");
  const [attempt, setAttempt] = useState(0);
  const [api, setApi] = useState<ExcalidrawImperativeAPI | null>(null);
  const [crop, setCrop] = useState<Rect | null>(null);
  const [proposal, setProposal] = useState<Rect | null>(null);
  const [busy, setBusy] = useState<"finishing" | "navigating" | null>(null);
  const [cropMarker, setCropMarker] = useState(false);
  const [arrowHint, setArrowHint] = useState<"start" | "tip" | null>(null);
  const [narrow, setNarrow] = useState(false);
  const [tip, setTip] = useState(false);
  const editor = useRef<HTMLElement>(null);
  const draft = useRef<Draft | null>(null);
  const saver = useRef<DraftSaver | null>(null);
  const drag = useRef<{ start: { x: number; y: number }; screen: { x: number; y: number } } | null>(null);
  const lastKind = useRef<"arrow" | "other">("other");
  const firstChange = useRef(true);
  const tipRef = useRef<HTMLDivElement>(null);
  const placeTip = useRef<(() => void) | null>(null);

  // ----- loading -----
  useEffect(() => {
    let gone = false;
    let url = "";
    setLoaded(null);
    void (async () => {
      try {
        const [png, text] = await Promise.all([invoke("capture_image", { name }), readDraft(name)]);
        const bytes = png as ArrayBuffer;
        const size = pngSize(bytes);
        const frame = convertToExcalidrawElements([{ type: "frame", x: 0, y: 0, width: size.width, height: size.height, children: [] }])[0];
        if (!frame || frame.type !== "frame") throw "Could not initialize the capture bounds.";
        let initial: Draft = { scene: { elements: [], files: {}, appState: { ...INITIAL_APP_STATE } }, fitted: false, widths: { other: 4 } };
        if (text !== null) {
          const saved = parseDraft(text);
          initial = { ...initial, scene: saved.scene, crop: saved.crop, fitted: saved.fitted, viewport: saved.viewport, widths: saved.widths };
        }
        url = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
        const image = await loadImage(url);
        if (gone) return;
        draft.current = initial;
        setCrop(initial.crop ?? null);
        setLoaded({ width: size.width, height: size.height, imageUrl: url, image, draft: initial, restored: text !== null });
      } catch (failure) {
        if (!gone) setError(errorText(failure));
      }
    })();
    return () => {
      gone = true;
      if (url) URL.revokeObjectURL(url);
    };
  }, [name, attempt]);

  useEffect(() => {
    if (!loaded) return;
    const started = startDraftSaver(name, () => (draft.current ? JSON.stringify(draft.current) : null), (failure) => setError(errorText(failure)));
    saver.current = started;
    return () => {
      started.stop();
      if (saver.current === started) saver.current = null;
    };
  }, [loaded, name]);

  const bounds = useMemo<Rect | null>(() => (loaded ? { x: 0, y: 0, width: loaded.width, height: loaded.height } : null), [loaded]);

  // ----- the picture under the canvas -----
  const paint = useCallback(
    (appState: Pick<AppState, "scrollX" | "scrollY" | "zoom" | "width" | "height">, shownCrop: Rect | null, shownProposal: Rect | null) => {
      const element = editor.current;
      if (!element || !loaded) return;
      const zoom = appState.zoom.value;
      const style = element.style;
      style.setProperty("--capture-image", `url("${loaded.imageUrl}")`);
      style.setProperty("--capture-position", `${appState.scrollX * zoom}px ${appState.scrollY * zoom}px`);
      style.setProperty("--capture-size", `${loaded.width * zoom}px ${loaded.height * zoom}px`);
      const box = (rect: Rect) => {
        const left = (rect.x + appState.scrollX) * zoom;
        const top = (rect.y + appState.scrollY) * zoom;
        return { left, top, right: appState.width - (left + rect.width * zoom), bottom: appState.height - (top + rect.height * zoom) };
      };
      if (shownCrop) {
        const b = box(shownCrop);
        style.setProperty("--capture-clip", `inset(${b.top}px ${b.right}px ${b.bottom}px ${b.left}px)`);
      } else style.removeProperty("--capture-clip");
      if (shownProposal) {
        const b = box(shownProposal);
        style.setProperty("--capture-marquee", `inset(${b.top}px ${b.right}px ${b.bottom}px ${b.left}px)`);
        style.setProperty("--marquee-top", `${b.top}px`);
        style.setProperty("--marquee-left", `${b.left}px`);
        style.setProperty("--marquee-width", `${shownProposal.width * zoom}px`);
        style.setProperty("--marquee-height", `${shownProposal.height * zoom}px`);
        element.dataset.cropProposal = "yes";
      } else {
        style.removeProperty("--capture-marquee");
        delete element.dataset.cropProposal;
      }
    },
    [loaded],
  );

  const fit = useCallback(
    (rect: Rect) => {
      if (!api) return;
      const appState = api.getAppState();
      let left = 16;
      const panel = editor.current?.querySelector(".App-menu__left");
      const frame = editor.current?.getBoundingClientRect();
      if (panel && frame) left = Math.max(left, panel.getBoundingClientRect().right - frame.left + 12);
      const view = fitView(rect, { width: appState.width, height: appState.height }, { top: 92, right: 48, bottom: 64, left });
      api.updateScene({
        appState: { zoom: { value: view.zoom as AppState["zoom"]["value"] }, scrollX: view.scrollX, scrollY: view.scrollY },
        captureUpdate: CaptureUpdateAction.NEVER,
      });
      return view.zoom;
    },
    [api],
  );

  const scheduleSave = () => saver.current?.schedule();

  // A capture mark still waiting for its tip goes away without a trace: out
  // of the drawing and its undo history, nothing selected or bound, and the
  // selection tool chosen.
  const removeWaitingMark = useCallback(() => {
    if (!api) return;
    const appState = api.getAppState();
    const waiting = waitingMark(appState);
    const placing = waiting ?? (appState.newElement?.type === "arrow" ? appState.newElement : null);
    if (!waiting) return;
    api.updateScene({
      elements: api.getSceneElementsIncludingDeleted().filter((item) => item.id !== waiting.id),
      appState: { multiElement: null, newElement: null, selectedElementIds: {}, selectedLinearElement: null, startBoundElement: null, suggestedBindings: [] },
      captureUpdate: CaptureUpdateAction.NEVER,
    });
    api.setActiveTool({ type: "selection" });
  }, [api]);

  const applyCrop = useCallback(
    (next: Rect | null) => {
      if (!draft.current || !bounds || !api) return;
      removeWaitingMark();
      draft.current = { ...draft.current, crop: next ?? undefined };
      setCrop(next);
      setProposal(null);
      api.updateScene({ appState: { selectedElementIds: {} }, captureUpdate: CaptureUpdateAction.NEVER });
      fit(next ?? bounds);
      if (next) writeStored(CROP_TIP_KEY, "1");
      scheduleSave();
    },
    [api, bounds, fit, removeWaitingMark],
  );

  // ----- changes from the canvas -----
  const onChange = (elements: readonly ExcalidrawElement[], appState: AppState, files: BinaryFiles) => {
    if (!api || !loaded || !draft.current || !bounds) return;
    const element = editor.current;
    const viewport = { width: appState.width, height: appState.height };
    paint(appState, crop, proposal);
    placeTip.current?.();
    setNarrow(appState.width < 650);
    const selectionTool = appState.activeTool.type === "selection";
    setCropMarker(selectionTool && Object.keys(appState.selectedElementIds).length === 0);
    if (element) element.dataset.cropTool = selectionTool ? "yes" : "no";
    const arrowTool = appState.activeTool.type === "arrow" && !appState.activeTool.locked && appState.currentItemArrowType !== "elbow";
    const waiting = waitingMark(appState);
    const placing = waiting ?? (appState.newElement?.type === "arrow" ? appState.newElement : null);
    setArrowHint(!arrowTool ? null : waiting ? "tip" : appState.newElement ? null : "start");

    // A new arrow is a capture mark; a new sharp rectangle gets rounded corners.
    if (!appState.newElement) {
      const marked = elements.map((item) => {
        if (item.type === "arrow" && !item.customData?.kovaCaptureMark)
          return newElementWith(item, { customData: { ...item.customData, kovaCaptureMark: true } });
        if (item.type === "rectangle" && item.roundness?.type === ADAPTIVE_RADIUS && !item.roundness.value)
          return newElementWith(item, { roundness: { type: ADAPTIVE_RADIUS, value: item.strokeWidth * 2 } });
        return item;
      });
      if (marked.some((item, index) => item !== elements[index])) {
        api.updateScene({ elements: marked, captureUpdate: CaptureUpdateAction.NEVER });
        return;
      }
    }

    const saved: Record<string, unknown> = {};
    for (const key of SAVED_APP_STATE) saved[key] = appState[key];
    draft.current = {
      ...draft.current,
      scene: { elements: elements.filter((item) => !item.isDeleted && item.id !== placing?.id), files, appState: { ...INITIAL_APP_STATE, ...saved } },
      viewport,
    };

    // The stroke width follows the kind of tool: arrows and everything else.
    const kind = toolKind(appState.activeTool.type);
    if (kind !== lastKind.current && ["arrow", "rectangle", "diamond", "ellipse", "line", "freedraw"].includes(appState.activeTool.type)) {
      const widths = { ...draft.current.widths, [lastKind.current]: appState.currentItemStrokeWidth };
      const width = widths[kind] ?? appState.currentItemStrokeWidth * 1.75;
      lastKind.current = kind;
      draft.current = { ...draft.current, widths };
      api.updateScene({ appState: { currentItemStrokeWidth: width }, captureUpdate: CaptureUpdateAction.NEVER });
    }

    if (firstChange.current) {
      firstChange.current = false;
      const refit = !draft.current.fitted || (loaded.restored && draft.current.viewport && (loaded.draft.viewport?.width !== viewport.width || loaded.draft.viewport?.height !== viewport.height));
      if (refit) {
        window.requestAnimationFrame(() => {
          const zoom = fit(crop ?? bounds);
          if (draft.current) draft.current = { ...draft.current, fitted: true };
          if (!loaded.restored && zoom) {
            api.updateScene({ appState: { currentItemStrokeWidth: Math.round(4 / zoom) }, captureUpdate: CaptureUpdateAction.NEVER });
            if (readStored(CROP_TIP_KEY) !== "1") setTip(true);
          }
          scheduleSave();
        });
      }
    }
    if (!appState.newElement && !appState.editingTextElement) scheduleSave();
  };

  // ----- cropping by dragging with the selection tool -----
  const onPointerDown = (activeTool: AppState["activeTool"], state: { origin: { x: number; y: number }; hit: { element: unknown; hasHitCommonBoundingBoxOfSelectedElements: boolean }; resize: { handleType: unknown } }) => {
    setTip(false);
    drag.current = null;
    if (!api || activeTool.type !== "selection" || state.hit.element || state.hit.hasHitCommonBoundingBoxOfSelectedElements || state.resize.handleType) return;
    const appState = api.getAppState();
    if (appState.editingTextElement || appState.editingLinearElement || appState.croppingElementId) return;
    const viewport = { x: (state.origin.x + appState.scrollX) * appState.zoom.value, y: (state.origin.y + appState.scrollY) * appState.zoom.value };
    drag.current = { start: state.origin, screen: viewport };
  };

  const onPointerUp = (_tool: AppState["activeTool"], state: { drag: { hasOccurred: boolean }; boxSelection: { hasOccurred: boolean }; lastCoords: { x: number; y: number } }) => {
    const started = drag.current;
    drag.current = null;
    if (!started || !api || !bounds || state.drag.hasOccurred || !state.boxSelection.hasOccurred) return;
    const appState = api.getAppState();
    const end = state.lastCoords;
    const length = Math.hypot((end.x - started.start.x) * appState.zoom.value, (end.y - started.start.y) * appState.zoom.value);
    if (length < 4) return;
    const rect = proposeCrop(started.start, end, crop ?? bounds);
    setProposal(rect);
    if (rect) api.updateScene({ appState: { selectedElementIds: {} }, captureUpdate: CaptureUpdateAction.NEVER });
  };

  // The picture follows the view on every frame: the canvas changes its
  // scroll without a change callback when its size changes.
  const shown = useRef({ crop, proposal });
  shown.current = { crop, proposal };
  useEffect(() => {
    if (!api) return;
    let frame = 0;
    let last = "";
    const follow = () => {
      const state = api.getAppState();
      const key = `${state.scrollX},${state.scrollY},${state.zoom.value},${state.width},${state.height}`;
      if (key !== last) {
        last = key;
        paint(state, shown.current.crop, shown.current.proposal);
      }
      frame = window.requestAnimationFrame(follow);
    };
    follow();
    return () => window.cancelAnimationFrame(frame);
  }, [api, paint]);
  useEffect(() => {
    if (api) paint(api.getAppState(), crop, proposal);
  }, [api, crop, proposal, paint]);

  // A cancelled pointer or a window that loses focus drops the gesture and
  // the proposal.
  useEffect(() => {
    const drop = () => {
      drag.current = null;
      setProposal(null);
    };
    window.addEventListener("blur", drop);
    window.addEventListener("pointercancel", drop, true);
    return () => {
      window.removeEventListener("blur", drop);
      window.removeEventListener("pointercancel", drop, true);
    };
  }, []);

  // ----- navigating, dismissing, finishing -----
  const leave = async (operation: () => Promise<unknown>) => {
    if (busy) return;
    removeWaitingMark();
    setBusy("navigating");
    setError("");
    try {
      await saver.current?.flush().catch(() => undefined);
      await operation();
      onDone();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(null);
    }
  };
  const hide = () => void leave(() => invoke("capture_dismiss", { name, keepOpen: false }));

  const exportPicture = async (): Promise<ArrayBuffer> => {
    if (!api || !loaded || !bounds) return new ArrayBuffer(0);
    const elements = api.getSceneElements().filter((item) => !item.isDeleted);
    if (elements.length === 0 && !crop) return new ArrayBuffer(0);
    const area = crop ?? bounds;
    const canvas = document.createElement("canvas");
    canvas.width = area.width;
    canvas.height = area.height;
    const context = canvas.getContext("2d");
    if (!context) throw "Could not export this screenshot.";
    if (elements.length > 0) {
      const padding = 32;
      const drawn = await exportToCanvas({
        elements,
        appState: { ...api.getAppState(), exportBackground: false, exportWithDarkMode: false, viewBackgroundColor: "transparent" },
        files: api.getFiles(),
        exportPadding: padding,
      });
      const [minX, minY] = getCommonBounds(elements);
      context.drawImage(drawn, minX - padding - area.x, minY - padding - area.y);
      drawn.width = 0;
    }
    context.globalCompositeOperation = "destination-over";
    context.drawImage(loaded.image, -area.x, -area.y);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    canvas.width = 0;
    if (!blob) throw "Could not encode the annotated screenshot.";
    return blob.arrayBuffer();
  };

  const finish = async (action: "save" | "deliver") => {
    if (busy || !api) return;
    removeWaitingMark();
    setBusy("finishing");
    setError("");
    try {
      const body = await exportPicture();
      let unsaved = false;
      try {
        await saver.current?.flush();
      } catch {
        unsaved = true;
      }
      const headers: Record<string, string> = { "x-kova-capture": name, "x-kova-finish": action };
      if (unsaved) headers["x-kova-draft-unsaved"] = "1";
      if (crop) headers["x-kova-crop"] = JSON.stringify(crop);
      await invoke("capture_finish", new Uint8Array(body), { headers });
      onDone();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(null);
    }
  };

  // ----- keys -----
  const keyState = useRef({ proposal, crop, api, busy });
  keyState.current = { proposal, crop, api, busy };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { proposal: proposed, api: canvas } = keyState.current;
      if (!isFreeKeyTarget(event) || !canvas) return;
      const stop = () => {
        event.preventDefault();
        event.stopPropagation();
        event.stopImmediatePropagation();
      };
      const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
      if (event.key === "Escape" && document.querySelector(".dropdown-menu, .popover, .context-menu")) return;
      if (proposed && plain && (event.key === "Enter" || event.key === "Escape")) {
        stop();
        if (event.key === "Enter") applyCrop(proposed);
        else setProposal(null);
        return;
      }
      if (proposed) setProposal(null);
      const appState = canvas.getAppState();
      if (event.key === "Escape" && appState.openMenu === "shape") {
        stop();
        canvas.updateScene({ appState: { openMenu: null }, captureUpdate: CaptureUpdateAction.NEVER });
        return;
      }
      if (event.key === "Escape" && plain && waitingMark(appState)) {
        stop();
        removeWaitingMark();
        return;
      }
      if (event.key === "Escape" && (appState.newElement || appState.editingTextElement || appState.openDialog || appState.openMenu)) return;
      if (event.key === "Escape" && Object.keys(appState.selectedElementIds).length > 0) {
        stop();
        canvas.updateScene({ appState: { selectedElementIds: {} }, captureUpdate: CaptureUpdateAction.NEVER });
        canvas.setActiveTool({ type: "selection" });
        return;
      }
      const switchTool = (tool: string) => {
        removeWaitingMark();
        canvas.setActiveTool({ type: tool as "selection" });
      };
      if (handleToolKey(event, shortcuts, switchTool, waitingMark(appState) !== null)) return;
      if (event.key === "Escape" && plain) {
        stop();
        hide();
      } else if (matchesShortcut(event, shortcuts, "annotate.save")) {
        stop();
        void finish("save");
      } else if (matchesShortcut(event, shortcuts, "annotate.finish")) {
        stop();
        void finish("deliver");
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  });

  // The crop tip sits under the selection tool's button, pointing at it.
  useEffect(() => {
    const frame = editor.current;
    if (!tip || !frame) return;
    const place = () => {
      const callout = tipRef.current;
      const button = frame.querySelector('[data-testid="toolbar-selection"]')?.closest("label");
      if (!callout) return;
      if (!button) {
        callout.hidden = true;
        return;
      }
      const outer = frame.getBoundingClientRect();
      const target = button.getBoundingClientRect();
      const width = callout.offsetWidth;
      const centre = target.left + target.width / 2 - outer.left;
      const left = Math.max(8, Math.min(centre - width / 2, outer.width - width - 8));
      callout.hidden = false;
      callout.style.left = `${left}px`;
      callout.style.top = `${target.bottom - outer.top + 10}px`;
      callout.style.setProperty("--tip-pointer", `${centre - left}px`);
    };
    place();
    placeTip.current = place;
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(place);
    observer?.observe(frame);
    if (tipRef.current) observer?.observe(tipRef.current);
    return () => {
      observer?.disconnect();
      placeTip.current = null;
    };
  }, [tip]);

  // ----- rendering -----
  if (!loaded) {
    return (
      <section className="package-draw capture-editor ui-light" aria-label="Annotate screenshot in Draw" ref={editor}>
        {error ? (
          <>
            <p className="package-error" role="alert">
              {error}
            </p>
            <button type="button" className="ui-button ui-button-small capture-button" onClick={() => { setError(""); setAttempt((n) => n + 1); }}>
              Retry
            </button>
          </>
        ) : (
          <Skeleton label="Opening capture…" />
        )}
      </section>
    );
  }

  const size = crop ?? bounds!;
  const selectChord = chordFor(shortcuts, "draw.selection");
  let stateLine: React.ReactNode;
  if (proposal)
    stateLine = (
      <>
        <strong>
          {proposal.width} × {proposal.height} px
        </strong>
        {" · Enter to crop · Esc to cancel"}
      </>
    );
  else if (arrowHint === "tip") stateLine = "Click to place the tip · Esc to cancel";
  else if (arrowHint) stateLine = "Drag an arrow or click its two ends";
  else
    stateLine = `${narrow ? "" : "Screenshot · "}${size.width} × ${size.height} px${!crop && cropMarker ? " · Drag a region to crop" : ""}`;
  const finishChord = chordFor(shortcuts, "annotate.finish");
  const disabled = busy !== null;

  return (
    <section
      className="package-draw capture-editor ui-light"
      aria-label="Annotate screenshot in Draw"
      ref={editor}
      data-crop-tool={cropMarker ? "yes" : "no"}
      data-arrow-hint={arrowHint ?? undefined}
      onPointerDownCapture={(event) => {
        const target = event.target instanceof Element ? event.target : null;
        // A press anywhere but the footer drops a proposed crop.
        if (proposal && !target?.closest(".capture-footer")) setProposal(null);
        // A press on the drawing toolbar drops an arrow waiting for its tip.
        if (target?.closest(".App-toolbar")) removeWaitingMark();
      }}
    >
      {error && (
        <p className="package-error capture-editor-error" role="alert">
          {error}
        </p>
      )}
      <nav className="capture-history" aria-label="Screenshot history">
        <button type="button" className="ui-button ui-button-small capture-button" disabled={disabled} onClick={() => void leave(() => invoke("capture_dismiss", { name, keepOpen: true }))}>
          ▦ Recent screenshots
        </button>
        <button type="button" className="ui-button ui-button-small capture-button" aria-label="Previous screenshot" disabled={disabled || !previous} onClick={() => previous && void leave(() => invoke("capture_edit", { name: previous }))}>
          ‹ Previous
        </button>
        <button type="button" className="ui-button ui-button-small capture-button" aria-label="Next screenshot" disabled={disabled || !next} onClick={() => next && void leave(() => invoke("capture_edit", { name: next }))}>
          Next ›
        </button>
      </nav>
      <div className="capture-stage">
        <DrawCanvas
          annotation
          shortcuts={shortcuts}
          excalidrawAPI={setApi}
          initialData={{ elements: loaded.draft.scene.elements, files: loaded.draft.scene.files, appState: loaded.draft.scene.appState as Partial<AppState> }}
          onChange={onChange}
          onPointerDown={onPointerDown as never}
          onPointerUp={onPointerUp as never}
        />
        <div className="capture-marquee" aria-hidden="true" />
      </div>
      {tip && (
        <div className="capture-crop-tip" role="note" aria-label="Crop a screenshot" ref={tipRef}>
          <strong>Crop a screenshot</strong>
          <span>
            {selectChord ? <>Press <kbd>{chordLabel(selectChord, "window")}</kbd></> : "Click Select"}, drag the area, then press <kbd>Enter</kbd>.
          </span>
          <button
            type="button"
            aria-label="Dismiss crop tip"
            onClick={() => {
              writeStored(CROP_TIP_KEY, "1");
              setTip(false);
              editor.current?.querySelector<HTMLElement>(".excalidraw")?.focus();
            }}
          >
            ×
          </button>
        </div>
      )}
      <footer className="capture-footer" role="group" aria-label="Capture actions">
        <span className="capture-state" title={name}>
          {stateLine}
        </span>
        {crop && !proposal && (
          <button type="button" className="ui-button ui-button-small capture-button" disabled={disabled} onClick={() => applyCrop(null)}>
            Reset crop
          </button>
        )}
        <button type="button" className="ui-button ui-button-small capture-button" title="Return to Kova with Alt+Tab to continue editing" disabled={disabled} onClick={hide}>
          Hide for later{!proposal && arrowHint !== "tip" && <kbd>Esc</kbd>}
        </button>
        <button type="button" className="ui-button ui-button-small capture-button" title={chordLabel(chordFor(shortcuts, "annotate.save"), "window")} disabled={disabled || !api} onClick={() => void finish("save")}>
          Save to folder
        </button>
        <button type="button" className="ui-button ui-button-small ui-button-primary capture-primary" aria-keyshortcuts={chordAria(finishChord, "window")} disabled={disabled || !api} onClick={() => void finish("deliver")}>
          {busy === "finishing" ? "Finishing…" : cloud ? "Upload & copy link" : "Copy & close"}
          {finishChord && <kbd>{chordLabel(finishChord, "window")}</kbd>}
        </button>
      </footer>
    </section>
  );
}
