import { useEffect, useState } from "react";
import { invoke, isDesktop, listen, type Unlisten } from "./core";

export type UpdatePhase =
  | "checking"
  | "current"
  | "ahead"
  | "noRelease"
  | "downloading"
  | "ready"
  | "installing"
  | "checkFailed"
  | "downloadFailed";

export interface UpdateStatus {
  phase: UpdatePhase;
  installed: string;
  latest: { version: string } | null;
  checkedAt: number | null;
  downloaded?: number;
  total?: number;
}

export const STATUS_UNAVAILABLE = "Update status is unavailable.";

const AVAILABLE = new Set<UpdatePhase>(["downloading", "ready", "downloadFailed"]);
export const updateAvailable = (status: UpdateStatus | null) => status !== null && AVAILABLE.has(status.phase);

/**
 * The core's update status: subscribed to `update-changed`, fetched once
 * subscribed and again on every event; the latest request wins.
 */
export function useUpdateStatus(): { status: UpdateStatus | null; error: string } {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [error, setError] = useState("");
  useEffect(() => {
    if (!isDesktop()) return;
    let live = true;
    let latest = 0;
    let unlisten: Unlisten | null = null;
    const fetchStatus = () => {
      const request = ++latest;
      invoke("update_status").then(
        (answer) => {
          if (!live || request !== latest) return;
          setStatus(answer as UpdateStatus);
          setError("");
        },
        () => {
          if (live && request === latest) setError(STATUS_UNAVAILABLE);
        },
      );
    };
    listen("update-changed", () => {
      if (live) fetchStatus();
    }).then(
      (stop) => {
        if (!live) return void stop().catch(() => {});
        unlisten = stop;
        fetchStatus();
      },
      () => {
        if (live) setError(STATUS_UNAVAILABLE);
      },
    );
    return () => {
      live = false;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, []);
  return { status, error };
}
