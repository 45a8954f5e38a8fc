// Every command the launcher sends goes through here: outside the desktop
// shell (a browser preview) nothing is sent and the call fails with the
// preview's sentence.

import { invoke, isDesktop, type CommandName, type InvokeRest } from "./core";

export const PREVIEW_ERROR = "Native app required. Browser preview does not launch apps, capture clipboard, or send AI requests.";

export function call<K extends CommandName>(command: K, ...rest: InvokeRest<K>): Promise<unknown> {
  if (!isDesktop()) return Promise.reject(PREVIEW_ERROR);
  return invoke(command, ...rest);
}

/** True for the core's answer of a command whose feature is not built yet. */
export function isNotAvailable(error: unknown): boolean {
  return typeof error === "string" && error.endsWith(" is not available yet.");
}

/** A source whose command is not built yet contributes nothing instead of failing. */
export function orWhenMissing<T>(fallback: T): (error: unknown) => T {
  return (error) => {
    if (isNotAvailable(error)) return fallback;
    throw error;
  };
}

/** Reads a list answer; anything else is an empty list. */
export function asList<T>(answer: unknown): T[] {
  return Array.isArray(answer) ? (answer as T[]) : [];
}
