// How one text matches the typed query, from weakest to strongest.

export const Tier = { None: 0, Fuzzy: 1, Substring: 2, Abbreviation: 3, Prefix: 4, Exact: 5 } as const;
export type Tier = (typeof Tier)[keyof typeof Tier];

/** The query as every comparison sees it. */
export function normalizeQuery(query: string): string {
  return query.trim().toLocaleLowerCase();
}

/** Matches text against a query already passed through normalizeQuery. */
export function matchTier(text: string, query: string): Tier {
  return matchLowered(text.toLocaleLowerCase(), query);
}

/** matchTier for a text already locale-lowercased. */
export function matchLowered(lower: string, query: string): Tier {
  if (query === "") return Tier.Fuzzy;
  if (lower === query) return Tier.Exact;
  if (lower.startsWith(query)) return Tier.Prefix;
  // Each query character in order, each searched after the previous one's match.
  let end = 0;
  let first = "";
  for (const character of query) {
    if (first === "") first = character;
    const at = lower.indexOf(character, end);
    if (at < 0) return Tier.None;
    end = at + character.length;
  }
  if (lower.startsWith(first) && end <= 3 * query.length) return Tier.Abbreviation;
  return lower.includes(query) ? Tier.Substring : Tier.Fuzzy;
}

/** The best tier of several texts. */
export function bestTier(texts: readonly string[], query: string): Tier {
  let best: Tier = Tier.None;
  for (const text of texts) {
    const tier = matchTier(text, query);
    if (tier > best) best = tier;
    if (best === Tier.Exact) break;
  }
  return best;
}

/** Word filter of widgets and pages: every word of the query is in the joined candidate texts. */
export function passesWordFilter(query: string, candidates: readonly string[]): boolean {
  const words = query.toLocaleLowerCase().split(/\s+/).filter(Boolean);
  const haystack = candidates.join(" ").toLocaleLowerCase();
  return words.every((word) => haystack.includes(word));
}
