// The texts of the launcher settings page that follow from the settings
// record and the launcher's state: the overview rows' values, the power
// bar, the learned-shortcut lines and the capture destination's label.

import { chordFor, chordLabel } from "../../shortcuts";
import type { AiState } from "../shell/aiAccess";
import type { Shortcut, UtilitySettings } from "../types";

export type SettingsSection = "overview" | "shortcuts" | "screenshot" | "calendar" | "workspace" | "learned";

export interface PowerValues {
  launcherEnabled?: boolean;
  launchAtLogin?: boolean;
}

/** The fields of the power form that differ from the stored settings. */
export function changedPower(pending: PowerValues, settings: UtilitySettings): PowerValues {
  const changed: PowerValues = {};
  if (pending.launcherEnabled !== undefined && pending.launcherEnabled !== settings.launcherEnabled) changed.launcherEnabled = pending.launcherEnabled;
  if (pending.launchAtLogin !== undefined && pending.launchAtLogin !== (settings.launchAtLogin ?? false)) changed.launchAtLogin = pending.launchAtLogin;
  return changed;
}

export const TURNING_OFF =
  "Turning off releases shortcuts and stops app indexing, clipboard capture, and launcher AI. Your history stays on this Mac. Re-enable in Desktop Settings.";

/** The bar under the power switches, or null while nothing differs. */
export function powerBarText(changed: PowerValues): string | null {
  if (changed.launcherEnabled === undefined && changed.launchAtLogin === undefined) return null;
  return changed.launcherEnabled === false ? TURNING_OFF : "Unsaved startup changes";
}

export function shortcutsValue(settings: UtilitySettings): string {
  const chord = chordFor(settings, "hotkey");
  return chord ? chordLabel(chord, "global") : "Unassigned";
}

export function clipboardValue(settings: UtilitySettings): string {
  if (settings.capturePaused) return "History off";
  return settings.pasteAvailable ? "History & paste on" : "History on";
}

export function calendarValue(settings: UtilitySettings): string {
  return settings.calendarTravelMode ? "Accounts & travel" : "Sources & visibility";
}

const AI_STATE_LABEL: Record<AiState, string> = {
  checking: "Loading…",
  locked: "Locked",
  missing: "Not connected",
  expired: "Sign in again",
  unavailable: "Unavailable",
  empty: "No workspace",
  ready: "Manage",
};

/** The AI workspace row's value: the account, the local chat, or the access state. */
export function workspaceLabel(email: string | null, local: boolean, state: AiState): string {
  if (email) return email;
  if (local) return "On this Mac";
  return AI_STATE_LABEL[state];
}

export function learnedValue(loaded: boolean, error: string, count: number): string {
  if (error && !loaded) return "Unavailable";
  if (!loaded) return "Loading…";
  return count > 0 ? String(count) : "None";
}

/** The line under a learned shortcut. */
export function learnedStateText(item: Shortcut): string {
  if (item.state === "forgotten") return "Paused · automatic learning is off for this query";
  if (item.state === "pending") return `Learning ${item.confirmations ?? 0}/3`;
  if (item.confirmations === null || item.confirmations === undefined) return "Existing shortcut · confirmation history unavailable";
  return "Learned · 3 confirmations";
}

/** The items whose query, a blank and the target's name contain the filter. */
export function filterLearned(items: readonly Shortcut[], filter: string, nameOf: (path: string) => string): Shortcut[] {
  const wanted = filter.trim().toLocaleLowerCase();
  if (wanted === "") return [...items];
  return items.filter((item) => `${item.query} ${nameOf(item.path)}`.toLocaleLowerCase().includes(wanted));
}

export type CaptureDestination =
  | { kind: "local" }
  | { kind: "workspace"; id?: string; name?: string }
  | { kind: "s3"; bucket?: string; region?: string; endpoint?: string };

export function destinationLabel(destination: CaptureDestination): string {
  if (destination.kind === "workspace") return `${destination.name ?? ""} / Home`;
  if (destination.kind === "s3") return `s3://${destination.bucket ?? ""}/kova-captures/`;
  return "Copy to clipboard";
}
