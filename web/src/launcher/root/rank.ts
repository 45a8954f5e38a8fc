// The root's decision list: which rows a query keeps and in what order.

import { matchLowered, normalizeQuery, Tier } from "./match";

export interface Rankable {
  id: string;
  name: string;
  aliases: readonly string[];
  keywords: readonly string[];
  learnedAliases: readonly string[];
  uses: number;
  /** The name, aliases and keywords lowercased once, where a row keeps them. */
  lowered?: LoweredTexts;
}

export interface LoweredTexts {
  name: string;
  aliases: string[];
  keywords: string[];
}

export function lowerTexts(row: Pick<Rankable, "name" | "aliases" | "keywords">): LoweredTexts {
  return {
    name: row.name.toLocaleLowerCase(),
    aliases: row.aliases.map((alias) => alias.toLocaleLowerCase()),
    keywords: row.keywords.map((keyword) => keyword.toLocaleLowerCase()),
  };
}

export const MAX_ROWS = 30;

// Names in locale order ignoring case and accents, numbers by value.
const nameOrder = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

interface Scored<T> {
  row: T;
  tier: Tier;
  exactName: boolean;
  named: boolean;
  learned: boolean;
}

function score<T extends Rankable>(row: T, query: string): Scored<T> {
  // Every text matches an empty query alike: no text needs reading.
  if (query === "") return { row, tier: Tier.Fuzzy, exactName: false, named: true, learned: false };
  const lowered = row.lowered ?? lowerTexts(row);
  const nameTier = matchLowered(lowered.name, query);
  let aliasTier: Tier = Tier.None;
  for (const alias of lowered.aliases) aliasTier = Math.max(aliasTier, matchLowered(alias, query)) as Tier;
  let keywordTier: Tier = Tier.None;
  for (const keyword of lowered.keywords) keywordTier = Math.max(keywordTier, matchLowered(keyword, query)) as Tier;
  const named = Math.max(nameTier, aliasTier) as Tier;
  const tier = Math.max(named, keywordTier) as Tier;
  const learned = query !== "" && row.learnedAliases.length > 0 && row.learnedAliases.some((alias) => alias.toLocaleLowerCase() === query);
  return { row, tier, exactName: nameTier === Tier.Exact, named: named === tier, learned };
}

/** The tier a row reaches for a query (its name, aliases and keywords). */
export function rowTier(row: Rankable, query: string): Tier {
  return score(row, normalizeQuery(query)).tier;
}

function comparator(strong: boolean, byUses: boolean) {
  return <T extends Rankable>(a: Scored<T>, b: Scored<T>): number => {
    if (!strong && a.learned !== b.learned) return a.learned ? -1 : 1;
    if (a.tier !== b.tier) return b.tier - a.tier;
    if (a.exactName !== b.exactName) return a.exactName ? -1 : 1;
    if (a.named !== b.named) return a.named ? -1 : 1;
    if (a.tier === Tier.Prefix && a.learned !== b.learned) return a.learned ? -1 : 1;
    if (byUses && a.row.uses !== b.row.uses) return b.row.uses - a.row.uses;
    const byName = nameOrder.compare(a.row.name, b.row.name);
    if (byName !== 0) return byName;
    return a.row.id < b.row.id ? -1 : a.row.id > b.row.id ? 1 : 0;
  };
}

/**
 * The first `limit` rows for the query, best first. Rows whose ids are in
 * `alsoKeep` follow them when they still match, wherever they rank.
 */
export function rankRows<T extends Rankable>(
  rows: readonly T[],
  rawQuery: string,
  appSort: string,
  limit = MAX_ROWS,
  alsoKeep: ReadonlySet<string> = new Set(),
): T[] {
  const query = normalizeQuery(rawQuery);
  const scored = rows.map((row) => score(row, query));
  const strong = scored.some((entry) => entry.tier >= Tier.Prefix);
  const kept = scored.filter((entry) => entry.tier > Tier.None || (entry.learned && !strong));
  const compare = comparator(strong, appSort !== "alphabetical");
  // Only the best few are shown: keep them in a small sorted buffer instead
  // of sorting every match (most candidates lose to the buffer's last).
  const best: Scored<T>[] = [];
  const extra: Scored<T>[] = [];
  for (const entry of kept) {
    if (best.length === limit && compare(entry, best[limit - 1]!) >= 0) {
      if (alsoKeep.has(entry.row.id)) extra.push(entry);
      continue;
    }
    let low = 0;
    let high = best.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (compare(entry, best[middle]!) < 0) high = middle;
      else low = middle + 1;
    }
    best.splice(low, 0, entry);
    if (best.length > limit) {
      const dropped = best.pop()!;
      if (alsoKeep.has(dropped.row.id)) extra.push(dropped);
    }
  }
  return [...best, ...extra.sort(compare)].map((entry) => entry.row);
}
