import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke, isDesktop } from "./core";
import { useCoreEvent } from "./useCoreEvent";
import { useLatestRequest } from "./useLatestRequest";
import { NOT_IN_DESKTOP, OUTSIDE_DESKTOP_SETTINGS, type SettingsChange, type UtilitySettings } from "./utilitySettings";

export interface LauncherSettingsState {
  /** The last successful answer; null before the first. */
  settings: UtilitySettings | null;
  error: string;
  busy: boolean;
  /** The last save failed. */
  saveFailed: boolean;
  /** Saves the changed fields only; resolves whether the save succeeded. */
  save: (change: SettingsChange) => Promise<boolean>;
}

/**
 * The core's launcher settings, fetched once subscribed to their change
 * event, again on every event and whenever the window gains focus. The view
 * keeps no copy of its own: a save shows the record the core answers.
 */
export function useLauncherSettings(): LauncherSettingsState {
  const desktop = isDesktop();
  const [settings, setSettings] = useState<UtilitySettings | null>(desktop ? null : OUTSIDE_DESKTOP_SETTINGS);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [saveFailed, setSaveFailed] = useState(false);
  const requests = useLatestRequest();
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const fetchSettings = useCallback(() => {
    const request = requests.begin();
    invoke("utility_settings").then(
      (answer) => {
        if (requests.current(request)) setSettings(answer as UtilitySettings);
      },
      (failure: unknown) => {
        if (requests.current(request)) setError(errorText(failure));
      },
    );
  }, [requests]);

  useCoreEvent("utility-settings-changed", fetchSettings, fetchSettings);

  useEffect(() => {
    if (!desktop) return;
    window.addEventListener("focus", fetchSettings);
    return () => window.removeEventListener("focus", fetchSettings);
  }, [desktop, fetchSettings]);

  const save = useCallback(
    async (change: SettingsChange): Promise<boolean> => {
      setError("");
      if (!desktop) {
        setError(errorText(new Error(NOT_IN_DESKTOP)));
        setSaveFailed(true);
        return false;
      }
      setBusy(true);
      try {
        const answer = (await invoke("utility_update_settings", { input: change })) as UtilitySettings;
        // The saved record is newer than any fetch still under way.
        requests.begin();
        if (live.current) {
          setSettings(answer);
          setSaveFailed(false);
        }
        return true;
      } catch (failure) {
        if (live.current) {
          setError(errorText(failure));
          setSaveFailed(true);
        }
        return false;
      } finally {
        if (live.current) setBusy(false);
      }
    },
    [desktop, requests],
  );

  return { settings, error, busy, saveFailed, save };
}
