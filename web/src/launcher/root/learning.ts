// Whether a chosen row may learn the typed query as a shortcut, and how the
// root reports the last learning change.

import type { LearningUndo } from "../types";
import { Tier } from "./match";

export interface AliasCandidate {
  /** Only applications and tools learn. */
  learns: boolean;
  /** The row's name, aliases (or keywords) and learned aliases. */
  ownNames: readonly string[];
  /** The row's best tier for the query. */
  tier: Tier;
}

// Control characters: below 32 and from 127 to 159.
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

/**
 * The alias to send with a chosen row, or undefined. allNames are every
 * candidate's names: snippets, apps with aliases, tools with keywords,
 * quicklinks, destinations with keywords.
 */
export function aliasToTeach(query: string, row: AliasCandidate, allNames: readonly string[]): string | undefined {
  const alias = query.trim();
  if (!row.learns || alias.length < 2 || alias.length > 64 || CONTROL.test(alias)) return undefined;
  const lower = alias.toLocaleLowerCase();
  const names = allNames.map((name) => name.toLocaleLowerCase());
  if (names.includes(lower)) return undefined;
  const own = new Set(row.ownNames.map((name) => name.toLocaleLowerCase()));
  const sharing = names.filter((name) => name.startsWith(lower));
  if (sharing.length > 0) {
    const ownStarts = [...own].some((name) => name.startsWith(lower));
    return ownStarts && sharing.some((name) => !own.has(name)) ? alias : undefined;
  }
  return row.tier === Tier.Fuzzy || row.tier === Tier.Abbreviation ? alias : undefined;
}

/** The feedback line for the undo record; target is the learned path's name. */
export function learningFeedback(undo: LearningUndo, target: string): string {
  if (undo.kind === "forget") return `Forgot ${undo.query} → ${target}`;
  if (undo.kind === "allow") return `Learning allowed for ${undo.query}`;
  if (undo.confirmations === 3) return `Learned ${undo.query} → ${target}`;
  return `Learning ${undo.query} → ${target} · ${undo.confirmations ?? 0}/3`;
}
