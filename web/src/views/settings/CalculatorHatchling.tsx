import { useEffect, useState } from "react";
import { readStored, writeStored } from "./core";
import { TRIAL_KEY } from "./useShortcutTrial";
import "./hatchling.css";

const TOUR_STEP_KEY = "kova-desktop-welcome";

/** Marks the trial done when the tour waits on its launcher step and the launcher was opened by its shortcut. */
function completeTrial(): boolean {
  const trial = readStored(TRIAL_KEY) ?? "";
  if (readStored(TOUR_STEP_KEY) !== "launcher" || !trial.startsWith("opened:")) return false;
  writeStored(TRIAL_KEY, `done:${trial.slice("opened:".length)}`);
  return true;
}

/**
 * The hatchling beside the launcher calculator's 12 × 8 = 96: the end of
 * the tour's shortcut trial. Once shown it stays while mounted.
 */
export function CalculatorHatchling() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (completeTrial()) setShown(true);
    const onStorage = () => {
      if (completeTrial()) setShown(true);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);
  if (!shown) return null;
  return (
    <svg className="calculator-hatch sign-in-hatchling" viewBox="0 0 64 32" width="64" height="32" aria-hidden="true">
      <ellipse cx="32" cy="15" rx="11" ry="11.5" fill="#f6d86b" />
      <circle cx="36" cy="11" r="1.8" fill="#23392c" />
      <path d="M42 12.5l5 1.6-5 1.8z" fill="#f3a24a" />
      <path d="M17 19l4-3 4 3.4 4-3.6 4 3.4 4-3.6 4 3.4 4-3.4 4 3.2c0 7-6.8 11.2-15 11.2s-15-4.2-15-11z" fill="#88c8e1" />
      <path d="M17.6 23.2Q32 24.6 46.4 23.2l-1 2.2Q32 26.8 18.8 25.4z" fill="#f39a83" />
      <path d="M5 6l1.4 2.8 3 .4-2.2 2 .6 3-2.8-1.4-2.8 1.4.6-3-2.2-2 3-.4z" fill="#f3b54a" />
      <path d="M58 4l1 2 2.2.3-1.6 1.5.4 2.2-2-1-2 1 .4-2.2-1.6-1.5 2.2-.3z" fill="#f39a83" />
    </svg>
  );
}
