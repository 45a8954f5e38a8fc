import { invoke, isDesktop, readStored, writeStored } from "./core";

export const STEPS = ["welcome", "workspace", "launcher", "complete"] as const;
export type StepName = (typeof STEPS)[number];
export const STEP_LABELS = ["Welcome", "Your workspace", "Launcher", "Connect"] as const;
export const LAST_STEP = STEPS.length - 1;
export const STORAGE_KEY = "kova-desktop-welcome";

export interface FirstStep {
  step: number;
  /** A step had been chosen before (stored by the core or this page). */
  chosen: boolean;
}

function isStepIndex(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= LAST_STEP;
}

/** The step the tour opens at: the core's stored index, else the page's own copy. */
export async function findFirstStep(): Promise<FirstStep> {
  if (isDesktop()) {
    try {
      const stored = await invoke("welcome_tour_step");
      if (isStepIndex(stored)) {
        writeStored(STORAGE_KEY, STEPS[stored] as string);
        return { step: stored, chosen: true };
      }
    } catch {
      // The page's own copy serves.
    }
  }
  const index = STEPS.indexOf((readStored(STORAGE_KEY) ?? "") as StepName);
  return { step: Math.max(index, 0), chosen: index >= 0 };
}

/** Stores a step in the page and, inside the shell, in the core (failures ignored). */
export function saveStep(step: number): void {
  writeStored(STORAGE_KEY, STEPS[step] as string);
  if (isDesktop()) invoke("welcome_tour_step", { step }).catch(() => {});
}
