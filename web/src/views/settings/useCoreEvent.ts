import { useEffect, useRef } from "react";
import { isDesktop, listen, type Unlisten } from "./core";

/**
 * Subscribe, then fetch: subscribes to the core's change event and calls
 * `onReady` once the subscription is in place (also when it failed), then
 * `onEvent` on every event. Nothing happens outside the desktop shell.
 */
export function useCoreEvent(event: string, onEvent: () => void, onReady?: (failure: unknown) => void, enabled = true): void {
  const handlers = useRef({ onEvent, onReady });
  handlers.current = { onEvent, onReady };
  useEffect(() => {
    if (!enabled || !isDesktop()) return;
    let live = true;
    let unlisten: Unlisten | null = null;
    listen(event, () => {
      if (live) handlers.current.onEvent();
    }).then(
      (stop) => {
        if (live) {
          unlisten = stop;
          handlers.current.onReady?.(null);
        } else void stop().catch(() => {});
      },
      (failure: unknown) => {
        if (live) handlers.current.onReady?.(failure ?? "subscription failed");
      },
    );
    return () => {
      live = false;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, [event, enabled]);
}
