// The records and words of the desktop tools on the chat page.

import type { DesktopActivity } from "../types";

/** A window of another application that a message may use. */
export interface DesktopTarget {
  id: string;
  app: string;
  title: string;
}

export const MAX_WINDOWS = 4;

export function readTargets(answer: unknown): DesktopTarget[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (item): item is DesktopTarget =>
      Boolean(item) && typeof item === "object" && typeof item.id === "string" && typeof item.app === "string" && typeof item.title === "string",
  );
}

/** Whether two selections hold the same windows in the same order. */
export function sameTargets(a: readonly DesktopTarget[], b: readonly DesktopTarget[]): boolean {
  return a.length === b.length && a.every((item, index) => item.id === b[index]!.id && item.app === b[index]!.app && item.title === b[index]!.title);
}

export function textOf(activity: DesktopActivity, key: string): string {
  const value = activity[key];
  return typeof value === "string" ? value : "";
}

/** The status label of a step; a step that waited when its reply ended was interrupted. */
export function stepLabel(status: string, active: boolean): string {
  switch (status) {
    case "running":
      return active ? "Working" : "Interrupted";
    case "approval":
      return active ? "Needs approval" : "Interrupted";
    case "done":
      return "Done";
    case "error":
      return "Failed";
    default:
      return "Interrupted";
  }
}

/** The waiting approval of the active reply, if any. */
export function waitingApproval(activities: readonly DesktopActivity[] | undefined): DesktopActivity | null {
  return activities?.find((activity) => activity.status === "approval") ?? null;
}

export function stepElementId(requestId: string, activityId: string): string {
  return `desktop-step-${requestId}-${activityId}`;
}
