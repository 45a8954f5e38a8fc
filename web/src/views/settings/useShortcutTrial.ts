import { useEffect, useState } from "react";
import { isDesktop, listen, readStored, writeStored, type Unlisten } from "./core";

/** Progress of the tour's launcher-shortcut trial: "", "opened:" + chord or "done:" + chord. */
export const TRIAL_KEY = "kova-launcher-tour-trial";

const doneFor = (chord: string, stored: string | null) => chord !== "" && stored === `done:${chord}`;

/**
 * Whether the user opened the launcher with `chord` during the tour and
 * reached its calculator. The launcher window marks the last step; this
 * window learns of it through the page's storage events.
 */
export function useShortcutTrial(chord: string): boolean {
  const [done, setDone] = useState(() => doneFor(chord, readStored(TRIAL_KEY)));

  // A changed chord starts the trial anew; a finished one survives reloads.
  useEffect(() => {
    const stored = readStored(TRIAL_KEY);
    setDone(doneFor(chord, stored));
    if (!chord || !isDesktop()) return;
    if (stored !== `done:${chord}`) writeStored(TRIAL_KEY, "");
  }, [chord]);

  useEffect(() => {
    if (!chord || !isDesktop()) return;
    let live = true;
    let unlisten: Unlisten | null = null;
    listen("launcher-shortcut-opened", () => {
      if (live && readStored(TRIAL_KEY) !== `done:${chord}`) writeStored(TRIAL_KEY, `opened:${chord}`);
    }).then(
      (stop) => {
        if (live) unlisten = stop;
        else void stop().catch(() => {});
      },
      () => {},
    );
    return () => {
      live = false;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, [chord]);

  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === TRIAL_KEY) setDone(doneFor(chord, event.newValue));
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, [chord]);

  return done;
}
