// The folder suggestions of the links page: loaded when the page shows,
// reloaded on window focus and every five minutes while they are on and
// the window has focus (never sooner than a minute after the last such
// reload), the switch and the actions on one folder, one at a time.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../commands";
import { errorText } from "../core";
import type { PerformanceTracer } from "../perf/tracer";
import type { FolderSuggestions } from "./linkRows";

export const RELOAD_EVERY_MS = 300_000;
export const RELOAD_GAP_MS = 60_000;

export type FolderAction = "open" | "pin" | "hide";

export interface FolderSuggestionsState {
  snapshot: FolderSuggestions | null;
  busy: boolean;
  error: string;
  reload(): Promise<void>;
  setEnabled(enabled: boolean): Promise<void>;
  act(path: string, action: FolderAction): Promise<void>;
}

function readSnapshot(answer: unknown): FolderSuggestions {
  const value = (answer ?? {}) as Partial<FolderSuggestions>;
  return {
    enabled: value.enabled === true,
    unavailable: value.unavailable === true,
    folders: Array.isArray(value.folders) ? value.folders : [],
  };
}

export function useFolderSuggestions(desktop: boolean, tracer: PerformanceTracer, reloadQuicklinks: () => Promise<void>): FolderSuggestionsState {
  const [snapshot, setSnapshot] = useState<FolderSuggestions | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const ticket = useRef(0);
  const live = useRef(true);
  const snapshotRef = useRef(snapshot);
  snapshotRef.current = snapshot;
  const busyRef = useRef(false);

  const reload = useCallback(async () => {
    if (!desktop) return;
    const mine = ++ticket.current;
    try {
      const answer = await tracer.run("folder_suggestions", "", true, () => call("utility_folder_suggestions"));
      if (!live.current || mine !== ticket.current) return;
      setSnapshot(readSnapshot(answer));
      setError("");
    } catch (failure) {
      if (live.current && mine === ticket.current) setError(errorText(failure));
    }
  }, [desktop, tracer]);

  // Shown: one load, then the focus and timer reloads.
  useEffect(() => {
    live.current = true;
    void reload();
    let last = Date.now();
    const maybeReload = () => {
      if (snapshotRef.current?.enabled === false || !document.hasFocus()) return;
      if (Date.now() - last < RELOAD_GAP_MS) return;
      last = Date.now();
      void reload();
    };
    const timer = window.setInterval(maybeReload, RELOAD_EVERY_MS);
    window.addEventListener("focus", maybeReload);
    return () => {
      live.current = false;
      window.clearInterval(timer);
      window.removeEventListener("focus", maybeReload);
    };
  }, [reload]);

  const begin = (): boolean => {
    if (busyRef.current) return false;
    tracer.finish();
    busyRef.current = true;
    setBusy(true);
    return true;
  };
  const end = () => {
    busyRef.current = false;
    if (live.current) setBusy(false);
  };

  const setEnabled = useCallback(
    async (enabled: boolean) => {
      if (!begin()) return;
      const before = snapshotRef.current;
      // An answer still on its way belongs to the old setting.
      ticket.current += 1;
      setSnapshot({ enabled, unavailable: false, folders: [] });
      setError("");
      try {
        await call("utility_folder_suggestions_set_enabled", { enabled });
        await reload();
      } catch (failure) {
        if (live.current) {
          setSnapshot(before);
          setError(errorText(failure));
        }
      } finally {
        end();
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [reload],
  );

  const act = useCallback(
    async (path: string, action: FolderAction) => {
      if (!begin()) return;
      setError("");
      try {
        await call("utility_folder_suggestion_action", { input: { path, action } });
        if (action === "pin") await reloadQuicklinks();
        if (action !== "open") await reload();
      } catch (failure) {
        if (live.current) setError(errorText(failure));
      } finally {
        end();
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [reload, reloadQuicklinks],
  );

  return { snapshot, busy, error, reload, setEnabled, act };
}
