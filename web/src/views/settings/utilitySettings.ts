// The launcher settings record as `utility_settings` answers it: the fields
// the settings views read.

import type { UpdateSettings } from "../../desktop/commands.generated";

export type CaffeinateIconStyle = "monochrome" | "goldenChick" | "fullColor";

export interface UtilitySettings {
  launcherEnabled: boolean;
  launchAtLogin?: boolean;
  shortcuts?: Record<string, string>;
  caffeinateIconStyle?: CaffeinateIconStyle;
  capturePaused: boolean;
  shortcutError?: string | null;
  launcherShortcutError?: string | null;
  retentionDays?: number;
  maxBytes?: number;
  clipboardSetupPrompted?: boolean;
  clipboardStoragePath?: string | null;
  pasteAvailable?: boolean;
}

/** The changed fields of one save. */
export type SettingsChange = Pick<UpdateSettings, "launchAtLogin" | "launcherEnabled" | "shortcuts" | "caffeinateIconStyle">;

/** What the block shows outside the desktop shell, where no core answers. */
export const OUTSIDE_DESKTOP_SETTINGS: UtilitySettings = {
  launcherEnabled: false,
  retentionDays: 30,
  maxBytes: 2 * 1024 ** 3,
  capturePaused: true,
  clipboardSetupPrompted: false,
  clipboardStoragePath: null,
  pasteAvailable: false,
};

export const NOT_IN_DESKTOP = "Enable this feature in the Kova desktop app.";
