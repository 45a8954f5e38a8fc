// The recent screenshots: fetched at once, on focus, and whenever the folder,
// the latest capture or the editing state changes; the last request wins.

import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke } from "./core";
import type { ScreenshotRecent } from "./types";

export interface RecentScreenshotsState {
  items: ScreenshotRecent[];
  error: string;
  loading: boolean;
}

export function useRecentScreenshots(
  enabled: boolean,
  folder: string | null | undefined,
  latest: string | null | undefined,
  editing: unknown,
): RecentScreenshotsState {
  const [items, setItems] = useState<ScreenshotRecent[]>([]);
  const [error, setError] = useState("");
  const [loading, setLoading] = useState(enabled);
  const request = useRef(0);
  const active = enabled && Boolean(folder);

  const load = useCallback(async () => {
    if (!active) return;
    const mine = ++request.current;
    setLoading(true);
    try {
      const answer = await invoke("capture_recents");
      if (mine !== request.current) return;
      setItems(Array.isArray(answer) ? (answer as ScreenshotRecent[]) : []);
      setError("");
    } catch (failure) {
      if (mine === request.current) setError(errorText(failure));
    } finally {
      if (mine === request.current) setLoading(false);
    }
  }, [active]);

  useEffect(() => {
    void load();
  }, [load, folder, latest, editing]);

  useEffect(() => {
    if (!active) return;
    const onFocus = () => void load();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [active, load]);

  return { items, error, loading };
}
