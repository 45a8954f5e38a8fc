// The core's capture status, followed through capture-changed and window
// focus; `action` runs one operation and refreshes the status after it.

import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke, isDesktop, listen } from "./core";
import { PREVIEW_STATUS, type CaptureStatus } from "./types";

export interface CaptureStatusHook {
  native: boolean;
  status: CaptureStatus | null;
  pending: boolean;
  busy: boolean;
  error: string;
  message: string;
  refresh: () => Promise<void>;
  action: (operation: () => Promise<unknown>, success?: string) => Promise<boolean>;
}

export function useCaptureStatus(): CaptureStatusHook {
  const native = isDesktop();
  const [status, setStatus] = useState<CaptureStatus | null>(native ? null : PREVIEW_STATUS);
  const [pending, setPending] = useState(false);
  const [error, setError] = useState("");
  const [message, setMessage] = useState("");
  const request = useRef(0);

  const refresh = useCallback(async () => {
    if (!native) return;
    const mine = ++request.current;
    try {
      const next = (await invoke("capture_status")) as CaptureStatus;
      if (mine === request.current) setStatus(next);
    } catch (failure) {
      if (mine !== request.current) return;
      setStatus((shown) => (shown ? { ...shown, screenRecordingAllowed: null } : shown));
      setError(errorText(failure));
    }
  }, [native]);

  useEffect(() => {
    if (!native) return;
    let stop: (() => Promise<void>) | null = null;
    let gone = false;
    listen("capture-changed", () => void refresh())
      .then((unlisten) => {
        if (gone) void unlisten();
        else {
          stop = unlisten;
          void refresh();
        }
      })
      .catch((failure: unknown) => setError(errorText(failure)));
    const onFocus = () => void refresh();
    window.addEventListener("focus", onFocus);
    return () => {
      gone = true;
      window.removeEventListener("focus", onFocus);
      if (stop) void stop();
    };
  }, [native, refresh]);

  const action = useCallback(
    async (operation: () => Promise<unknown>, success = "") => {
      setPending(true);
      setError("");
      setMessage("");
      try {
        await operation();
        if (native) await refresh();
        setMessage(success);
        return true;
      } catch (failure) {
        setError(errorText(failure));
        return false;
      } finally {
        setPending(false);
      }
    },
    [native, refresh],
  );

  return { native, status, pending, busy: pending || Boolean(status?.stage), error, message, refresh, action };
}
