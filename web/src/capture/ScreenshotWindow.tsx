// The screenshot editor window's frame: follows the capture status, loads
// the editor for the screenshot this window edits, offers a retry when the
// delivery failed, and saves and dismisses when the user closes the window.

import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import { Skeleton } from "../desktop";
import type { ShortcutChoices } from "../shortcuts";
import { errorText, invoke, isDesktop, listen } from "./core";
import { flushDrafts } from "./draftStore";
import { useCaptureStatus } from "./useCaptureStatus";
import { useRecentScreenshots } from "./useRecentScreenshots";
import editorSheet from "./capture-editor.css?url";
import canvasSheet from "@excalidraw/excalidraw/index.css?url";
import { loadModule } from "../desktop";

declare global {
  interface Window {
    EXCALIDRAW_ASSET_PATH?: string;
  }
}

const CaptureEditor = lazy(async () => {
  // The canvas's fonts come from the application's own files.
  window.EXCALIDRAW_ASSET_PATH = "/excalidraw/";
  const module = await loadModule(() => import("./CaptureEditor"), [canvasSheet, editorSheet]);
  return { default: module.CaptureEditor };
});

/** The older (previous) and newer (next) neighbours of a name in a newest-first list. */
export function neighbours(names: readonly string[], name: string | null): { previous?: string; next?: string } {
  const at = name === null ? -1 : names.indexOf(name);
  if (at < 0) return {};
  return { previous: names[at + 1], next: at > 0 ? names[at - 1] : undefined };
}

export function ScreenshotWindow() {
  const capture = useCaptureStatus();
  const { status } = capture;
  const editing = status?.editingName ?? null;
  const [settings, setSettings] = useState<ShortcutChoices | null>(null);
  const [error, setError] = useState("");
  const recents = useRecentScreenshots(capture.native, status?.folder, status?.latest, editing);
  const available = recents.items.filter((item) => item.available).map((item) => item.name);
  const around = neighbours(available, editing);

  const loadSettings = useCallback(async () => {
    try {
      setSettings((await invoke("utility_settings")) as ShortcutChoices);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, []);

  useEffect(() => {
    if (!isDesktop()) return;
    void loadSettings();
    const stop = listen("utility-settings-changed", () => void loadSettings());
    return () => void stop.then((unlisten) => unlisten()).catch(() => undefined);
  }, [loadSettings]);

  useEffect(() => setError(""), [editing]);

  useEffect(() => {
    if (!isDesktop() || !editing) return;
    const stop = listen("capture-editor-hide", async () => {
      // Text being typed on the canvas is committed before the draft goes.
      const active = document.activeElement;
      if (active instanceof HTMLTextAreaElement) active.blur();
      try {
        await flushDrafts();
        await invoke("capture_dismiss", { name: editing });
      } catch (failure) {
        setError(errorText(failure));
      }
    });
    return () => void stop.then((unlisten) => unlisten()).catch(() => undefined);
  }, [editing]);

  const alert = error || capture.error || status?.error || "";
  const retryLabel = status?.location ? "Copy saved link & close" : status?.destination.kind === "local" ? "Retry copy & close" : "Retry upload & close";

  return (
    <main className="utility-app screenshot-window ui-light">
      {alert && (
        <p className="package-error" role="alert">
          {alert}
        </p>
      )}
      {status?.retryEdit && status.latest && (
        <button type="button" className="ui-button ui-button-small capture-button capture-retry" disabled={capture.busy} onClick={() => void capture.action(() => invoke("capture_retry", { name: status.latest as string }))}>
          {retryLabel}
        </button>
      )}
      {editing && (
        <Suspense fallback={<Skeleton label="Opening screenshot…" />}>
          <CaptureEditor
            key={editing}
            name={editing}
            shortcuts={settings}
            cloud={status?.destination.kind !== "local"}
            previous={around.previous}
            next={around.next}
            onDone={() => void capture.refresh()}
          />
        </Suspense>
      )}
    </main>
  );
}
