// Which saved quicklinks and suggested folders the links page lists for a
// query, and the texts around them.

import { matchTier, normalizeQuery, passesWordFilter, Tier } from "../root/match";
import type { Quicklink } from "../types";

export interface FolderSuggestion {
  name: string;
  path: string;
  starter: boolean;
}

export interface FolderSuggestions {
  enabled: boolean;
  unavailable: boolean;
  folders: FolderSuggestion[];
}

/** A quicklink shows when its name matches or every query word is in its name and target. */
export function listedLinks(links: readonly Quicklink[], query: string): Quicklink[] {
  const wanted = normalizeQuery(query);
  return links.filter((link) => matchTier(link.name, wanted) > Tier.None || passesWordFilter(query, [link.name, link.target]));
}

/** A folder shows unless a quicklink already opens it, when its name matches or the query is part of its path. */
export function listedFolders(folders: readonly FolderSuggestion[], links: readonly Quicklink[], query: string): FolderSuggestion[] {
  const wanted = normalizeQuery(query);
  const linked = new Set(links.map((link) => link.target));
  return folders.filter(
    (folder) =>
      !linked.has(folder.path) && (matchTier(folder.name, wanted) > Tier.None || (wanted !== "" && folder.path.toLocaleLowerCase().includes(wanted))),
  );
}

export function folderHeading(folders: readonly FolderSuggestion[]): string {
  return folders.every((folder) => folder.starter) ? "Common folders on this Mac" : "Suggested folders";
}

export function folderHint(folders: readonly FolderSuggestion[]): string {
  return folders.every((folder) => folder.starter)
    ? "Open a folder to start teaching Kova your favorites."
    : "Based on recent file activity on this Mac and folders you open here. Pin one to keep it.";
}

/** What the page says when it lists nothing. */
export function nothingListedText(query: string, suggestionsOn: boolean): string {
  if (query.trim() !== "") return "No matching quicklinks.";
  return suggestionsOn
    ? "No folders to suggest yet. You can add a shortcut to any folder or URL."
    : "Automatic suggestions are off. Add a quicklink to save a folder or URL.";
}
