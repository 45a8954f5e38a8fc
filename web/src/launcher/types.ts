// The records the launcher reads from the core, as the core sends them.

export interface LauncherApp {
  id: string;
  name: string;
  bundleId?: string | null;
  aliases: string[];
  learnedAliases: string[];
  path: string;
  uses: number;
  lastUsedAt?: number | null;
  icon?: string | null;
}

export interface LauncherCommand {
  id: string;
  uses: number;
  lastUsedAt?: number | null;
  learnedAliases: string[];
}

export interface SystemSettingsDestination {
  id: string;
  name: string;
  keywords: string[];
  detail: string;
}

export interface Quicklink {
  id: string;
  name: string;
  target: string;
}

export interface Snippet {
  id: string;
  name: string;
}

export type AppSort = "openCount" | "alphabetical";

export interface UtilitySettings {
  launcherEnabled: boolean;
  retentionDays: number;
  maxBytes: number;
  capturePaused: boolean;
  clipboardSetupPrompted: boolean;
  clipboardStoragePath: string | null;
  pasteAvailable: boolean;
  appSort?: string;
  shortcuts?: Record<string, string>;
  shortcutError?: string | null;
  launchAtLogin?: boolean;
  calendarTravelMode?: "walking" | "transit" | "driving" | null;
  caffeinateIconStyle?: "monochrome" | "goldenChick" | "fullColor" | null;
}

/** What the view works with until the core's record arrives (and always in a browser). */
export const defaultSettings: UtilitySettings = {
  launcherEnabled: false,
  retentionDays: 30,
  maxBytes: 2_147_483_648,
  capturePaused: true,
  clipboardSetupPrompted: false,
  clipboardStoragePath: null,
  pasteAvailable: false,
};

export interface PendingLauncherPage {
  page: string;
  startedMs: number;
}

export interface SlackChannel {
  teamId: string;
  id: string;
  name: string;
  workspace: string;
  visits: number;
  priority: number;
}

export interface SlackChannels {
  channels: SlackChannel[];
  unavailableWorkspaces: number;
}

export interface Shortcut {
  query: string;
  path: string;
  state: string;
  confirmations: number | null;
  revision: number;
}

export interface LearningUndo {
  token: string;
  query: string;
  path: string;
  kind: "confirmation" | "forget" | "allow" | string;
  confirmations: number | null;
}

export interface LearningState {
  items: Shortcut[];
  undo: LearningUndo | null;
}

/** Caffeinate as last read: unknown, off (null) or on until a time (null: until stopped). */
export type CaffeinateState = { known: false } | { known: true; on: false } | { known: true; on: true; endsAt: number | null };
