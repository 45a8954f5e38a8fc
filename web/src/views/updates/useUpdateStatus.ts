import { useEffect, useRef, useState } from "react";
import { invoke, isDesktop, listen, type Unlisten } from "./core";
import type { UpdateStatus } from "./types";

export const STATUS_UNAVAILABLE = "Update status is unavailable.";

/**
 * The core's update status: subscribed to `update-changed`, fetched once
 * subscribed and again on every event; only the latest request's answer is
 * applied.
 */
export function useUpdateStatus(): { status: UpdateStatus | null; error: string } {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [error, setError] = useState("");
  const latest = useRef(0);

  useEffect(() => {
    if (!isDesktop()) {
      setError(STATUS_UNAVAILABLE);
      return;
    }
    let live = true;
    let unlisten: Unlisten | null = null;
    const fetchStatus = () => {
      const request = ++latest.current;
      invoke("update_status").then(
        (answer) => {
          if (!live || request !== latest.current) return;
          setStatus(answer as UpdateStatus);
          setError("");
        },
        () => {
          if (live && request === latest.current) setError(STATUS_UNAVAILABLE);
        },
      );
    };
    listen("update-changed", () => fetchStatus()).then(
      (stop) => {
        if (!live) {
          void stop().catch(() => {});
          return;
        }
        unlisten = stop;
        fetchStatus();
      },
      () => {
        if (live) setError(STATUS_UNAVAILABLE);
      },
    );
    return () => {
      live = false;
      latest.current += 1;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, []);

  return { status, error };
}
