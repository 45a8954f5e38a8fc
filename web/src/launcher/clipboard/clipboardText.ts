// The clipboard page's record and the texts that follow from it: sizes,
// limits, row labels, the empty-list sentence and the preview note.

export type ClipboardKind = "all" | "text" | "image";

export interface ClipboardEntry {
  id: string;
  kind: "text" | "image";
  text?: string | null;
  imagePath?: string | null;
  thumbnailPath?: string | null;
  width?: number | null;
  height?: number | null;
  byteSize: number;
  source?: string | null;
  createdAt: number;
  lastCopiedAt: number;
  copyCount?: number;
  pinned: boolean;
}

/** The longest text that can be attached: the message limit less room for the question. */
export const ATTACH_LIMIT = 11_900;
export const TOO_LONG_TO_ATTACH =
  "This clipboard text is too long to attach within the 12,000-character message limit. Copy a shorter excerpt and attach that instead.";
export const PREVIEW_LIMITED = "Preview limited to 8 KiB. Copy and paste use the full item.";

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;

export function gibCap(maxBytes: number): number {
  return Math.round(maxBytes / GIB);
}

/** From 1 MiB up one decimal and " MB"; below, KiB rounded up and " KB". */
export function sizeText(bytes: number): string {
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(1)} MB`;
  return `${Math.ceil(bytes / 1024)} KB`;
}

export function imageLabel(entry: Pick<ClipboardEntry, "width" | "height">): string {
  const side = (value: number | null | undefined) => (typeof value === "number" && value > 0 ? String(value) : "?");
  return `Image · ${side(entry.width)} × ${side(entry.height)}`;
}

export function emptyText(query: string, capturePaused: boolean): string {
  if (query.trim() !== "") return "No clipboard matches.";
  return capturePaused ? "Capture is paused." : "Copy text or an image to start your history.";
}

/** Whether the stored item is larger than the preview that was sent. */
export function previewLimited(entry: ClipboardEntry): boolean {
  const shown = new TextEncoder().encode(entry.text ?? "").length;
  return entry.byteSize > shown;
}

/** Reads a list answer; rows without an id or a kind are left out. */
export function readEntries(answer: unknown): ClipboardEntry[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (row): row is ClipboardEntry => Boolean(row) && typeof row === "object" && typeof row.id === "string" && (row.kind === "text" || row.kind === "image"),
  );
}
