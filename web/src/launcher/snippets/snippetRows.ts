// The snippets the page lists for a query, and the name a new snippet is
// offered under.

import { matchTier, normalizeQuery, Tier } from "../root/match";
import type { Snippet } from "../types";

export function listedSnippets(snippets: readonly Snippet[], query: string): Snippet[] {
  const wanted = normalizeQuery(query);
  return snippets.filter((snippet) => matchTier(snippet.name, wanted) > Tier.None);
}

/** The existing snippet's name for that clipboard item, else the item's text on one line, cut to 64 characters. */
export function proposedSnippetName(entry: { id: string; text: string }, snippets: readonly Snippet[]): string {
  const existing = snippets.find((snippet) => snippet.id === entry.id);
  if (existing) return existing.name;
  return [...entry.text.replace(/\s+/g, " ").trim()].slice(0, 64).join("");
}

/** What the page says instead of rows. */
export function snippetsEmptyText(query: string, total: number): string {
  return query.trim() !== "" && total > 0 ? "No matching snippets." : "Choose a text item in Clipboard History and select Save as Snippet.";
}
