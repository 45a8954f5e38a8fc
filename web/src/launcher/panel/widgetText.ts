// The side panel's names, placeholders and the texts its widgets filter by.

import { matchTier, normalizeQuery, passesWordFilter, Tier } from "../root/match";
import type { Quicklink } from "../types";

export type WidgetKind = "calendar" | "links" | "recents" | "clipboard";

export const WIDGET_KINDS: readonly WidgetKind[] = ["calendar", "links", "recents", "clipboard"];

export const WIDGET_NAMES: Record<WidgetKind, string> = {
  calendar: "Calendar",
  links: "Quicklinks",
  recents: "Recent files & folders",
  clipboard: "Clipboard history",
};

export const KIND_KEY = "kova-launcher-side-panel";
export const HIDDEN_KEY = "kova-launcher-panel-hidden";
/** Windows at most this wide show the panel only when it is expanded. */
export const NARROW_WIDTH = 760;

export function readKind(stored: string | null): WidgetKind {
  return WIDGET_KINDS.includes(stored as WidgetKind) ? (stored as WidgetKind) : "calendar";
}

/** The root's search placeholder, which names the widget. */
export function rootPlaceholder(kind: WidgetKind, hidden: boolean): string {
  if (hidden) return "Apps, settings, commands…";
  return { calendar: "Apps and calendar…", links: "Apps and quicklinks…", recents: "Apps and recent items…", clipboard: "Apps and clip types…" }[kind];
}

export function matchCountText(count: number): string {
  return ` · ${count} ${count === 1 ? "match" : "matches"}`;
}

export function linkMatches(link: Quicklink, query: string): boolean {
  if (query.trim() === "") return true;
  return matchTier(link.name, normalizeQuery(query)) > Tier.None || passesWordFilter(query, [link.name, link.target]);
}

export interface RecentItem {
  path: string;
  name: string;
  kind: "folder" | "file" | "capture";
  available: boolean;
  pinned: boolean;
}

export function recentMatches(item: RecentItem, query: string): boolean {
  return passesWordFilter(query, [item.name, item.path, item.kind]);
}

export interface ClipboardWidgetItem {
  id: string;
  kind: "text" | "image";
  lastCopiedAt: number;
  pinned: boolean;
}

export function clipKindLabel(item: ClipboardWidgetItem): string {
  return item.kind === "image" ? "Image clip" : "Text clip";
}

/** "Today" or the short month and day, then the time with seconds. */
export function clipTimeText(at: number, now: Date = new Date()): string {
  const when = new Date(at);
  const today = when.getFullYear() === now.getFullYear() && when.getMonth() === now.getMonth() && when.getDate() === now.getDate();
  const day = today ? "Today" : when.toLocaleDateString(undefined, { month: "short", day: "numeric" });
  return `${day} · ${when.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit", second: "2-digit" })}`;
}

/** Searches the clip's kind, its time and the word pinned, never its content. */
export function clipMatches(item: ClipboardWidgetItem, query: string, now?: Date): boolean {
  return passesWordFilter(query, [clipKindLabel(item), clipTimeText(item.lastCopiedAt, now), item.pinned ? "pinned" : ""]);
}
