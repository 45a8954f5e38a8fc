// The clipboard entries attached to the next message: kept in the order of
// attaching, each id once. Text entries go into the prompt; image entries
// go as image ids and become compressed images on the native side.

export interface ClipboardAttachment {
  id: string;
  kind: "text" | "image";
  text?: string | null;
  imagePath?: string | null;
}

/** Reads a clipboard entry as the commands answer it; anything else is null. */
export function readClipboardEntry(answer: unknown): ClipboardAttachment | null {
  if (!answer || typeof answer !== "object") return null;
  const entry = answer as Record<string, unknown>;
  if (typeof entry.id !== "string" || (entry.kind !== "text" && entry.kind !== "image")) return null;
  return {
    id: entry.id,
    kind: entry.kind,
    text: typeof entry.text === "string" ? entry.text : null,
    imagePath: typeof entry.imagePath === "string" ? entry.imagePath : null,
  };
}

export function addAttachment(list: readonly ClipboardAttachment[], entry: ClipboardAttachment): ClipboardAttachment[] {
  return list.some((item) => item.id === entry.id) ? [...list] : [...list, entry];
}

export function attachmentTexts(list: readonly ClipboardAttachment[]): string[] {
  return list.filter((item) => item.kind === "text").map((item) => item.text ?? "");
}

export function attachmentImageIds(list: readonly ClipboardAttachment[]): string[] {
  return list.filter((item) => item.kind === "image").map((item) => item.id);
}

/** A local path through the asset scheme; data, http, https and asset addresses as they are. */
export function previewAddress(path: string, assetUrl: (path: string) => string): string {
  return /^(data:|https?:|asset:)/i.test(path) ? path : assetUrl(path);
}
