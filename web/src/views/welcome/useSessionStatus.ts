import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, isDesktop, listen, type Unlisten } from "./core";

export type SessionStatus = "checking" | "connected" | "missing" | "locked" | "expired" | "unavailable";

const ANSWERS = new Set(["connected", "missing", "locked", "expired"]);

/**
 * The saved session's status: subscribed to `utility-session-changed`,
 * fetched once subscribed, again on every event and when the window gains
 * focus. Only the latest request's answer is applied. Outside the desktop
 * shell nothing is asked and the status stays "unavailable".
 */
export function useSessionStatus(): { status: SessionStatus; retry: () => void } {
  const desktop = isDesktop();
  const [status, setStatus] = useState<SessionStatus>(desktop ? "checking" : "unavailable");
  const latest = useRef(0);
  const [generation, setGeneration] = useState(0);

  const fetchStatus = useCallback(() => {
    const request = ++latest.current;
    invoke("welcome_session_status").then(
      (answer) => {
        if (request !== latest.current) return;
        setStatus(typeof answer === "string" && ANSWERS.has(answer) ? (answer as SessionStatus) : "unavailable");
      },
      () => {
        if (request === latest.current) setStatus("unavailable");
      },
    );
  }, []);

  useEffect(() => {
    if (!desktop) return;
    let unlisten: Unlisten | null = null;
    let live = true;
    listen("utility-session-changed", () => fetchStatus())
      .then(
        (stop) => {
          if (live) unlisten = stop;
          else void stop().catch(() => {});
        },
        () => {},
      )
      .finally(() => {
        if (live) fetchStatus();
      });
    const onFocus = () => fetchStatus();
    window.addEventListener("focus", onFocus);
    return () => {
      live = false;
      window.removeEventListener("focus", onFocus);
      latest.current += 1;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, [desktop, fetchStatus, generation]);

  const retry = useCallback(() => {
    if (!desktop) return;
    setStatus("checking");
    setGeneration((g) => g + 1);
  }, [desktop]);

  return { status, retry };
}
