// What the core's capture commands answer.

export type CaptureMode = "area" | "window" | "screen" | "record";
export type CaptureStage = "preparing" | "capturing" | "recording" | "finishing" | "uploading";

export interface CaptureStatus {
  screenRecordingAllowed: boolean | null;
  editing: boolean;
  retryEdit: boolean;
  editingName: string | null;
  canAnnotate: boolean;
  canRetry: boolean;
  shortcut: string;
  folder: string;
  destination: { kind: "local" | "workspace" | "s3" };
  stage: CaptureStage | null;
  latest: string | null;
  location: string | null;
  notice: string;
  error: string;
}

export interface ScreenshotRecent {
  name: string;
  createdAt: number;
  available: boolean;
}

/** What the hook shows outside the desktop shell. */
export const PREVIEW_STATUS: CaptureStatus = {
  screenRecordingAllowed: null,
  editing: false,
  retryEdit: false,
  editingName: null,
  canAnnotate: false,
  canRetry: false,
  shortcut: "Super+Shift+R",
  folder: "~/Pictures/Kova Captures",
  destination: { kind: "local" },
  stage: null,
  latest: null,
  location: null,
  notice: "",
  error: "",
};

export const STAGE_TEXT: Record<CaptureStage, string> = {
  preparing: "Preparing capture…",
  capturing: "Selecting capture…",
  recording: "Recording the main display…",
  finishing: "Saving annotation…",
  uploading: "Saved locally. Uploading…",
};
