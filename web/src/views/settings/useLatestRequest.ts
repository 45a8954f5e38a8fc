import { useEffect, useState } from "react";

export interface LatestRequest {
  /** Numbers a new request. */
  begin: () => number;
  /** Whether the request's answer may still be applied: no later one began and the view is still shown. */
  current: (request: number) => boolean;
}

/** Last request wins; the same object for the life of the view. */
export function useLatestRequest(): LatestRequest {
  const [tracker] = useState(() => {
    let latest = 0;
    const state = { live: true };
    return {
      state,
      requests: {
        begin: () => ++latest,
        current: (request: number) => state.live && request === latest,
      } satisfies LatestRequest,
    };
  });
  useEffect(() => {
    tracker.state.live = true;
    return () => {
      tracker.state.live = false;
    };
  }, [tracker]);
  return tracker.requests;
}
