// The update status as `update_status` answers it.

export type UpdatePhase =
  | "checking"
  | "current"
  | "ahead"
  | "noRelease"
  | "downloading"
  | "ready"
  | "installing"
  | "checkFailed"
  | "downloadFailed";

export interface Screenshot {
  asset: string;
  alt: string;
  poster?: string;
  demo?: string;
  video?: string;
}

export interface Highlight {
  feature: string;
  benefit: string;
  detail: string;
  screenshot?: Screenshot;
}

export interface ReleaseEntry {
  version: string;
  notes: string[];
  highlights?: Record<string, Highlight>;
}

export interface ReleaseNotes {
  version: string;
  publishedAt: number | null;
  isUpgrade: boolean;
  hasHistory: boolean;
  groups: ReleaseEntry[];
}

export interface UpdateStatus {
  phase: UpdatePhase;
  installed: string;
  latest: ReleaseNotes | null;
  checkedAt: number | null;
  downloaded: number;
  total: number | null;
}

const AVAILABLE: ReadonlySet<UpdatePhase> = new Set(["downloading", "ready", "downloadFailed"]);

/** Downloading, ready and a failed download all mean a newer release exists. */
export function updateAvailable(phase: UpdatePhase): boolean {
  return AVAILABLE.has(phase);
}
