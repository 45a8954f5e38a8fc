// An Arena comparison as the service answers it and as the page keeps it.

import type { ResponseMetrics } from "../types";

export type ArenaSide = "a" | "b";
export type ArenaVote = ArenaSide | "tie";

export interface ArenaCriterion {
  label: string;
  kind: "fixed" | string;
  weight: number;
  a?: number | null;
  b?: number | null;
  reason?: string;
}

export interface ArenaJudgment {
  status: "pending" | "unavailable" | "complete" | string;
  reason?: string;
  winner?: ArenaSide | "tie" | "abstain";
  criteria?: ArenaCriterion[];
  model?: string;
  rubricVersion?: string;
  feedbackRevision?: number | null;
}

export interface ArenaSideState {
  model?: string;
  text: string;
  status: "running" | "complete" | "truncated" | "interrupted" | string;
  metrics?: ResponseMetrics;
}

export interface ArenaRound {
  arenaId: string;
  conversationId: string;
  requestId: string;
  prompt: string;
  lead: ArenaSide | null;
  chosen: ArenaSide | null;
  vote: ArenaVote | null;
  sides: { a: ArenaSideState; b: ArenaSideState };
  judgment?: ArenaJudgment;
  previousJudgments?: ArenaJudgment[];
  cancelled?: boolean;
  queuedFollowup?: string;
}

export interface ArenaQueueState {
  arenaId: string;
  text: string | null;
  revision: number;
}

/** One event of the Arena stream, as the service sends it. */
export interface ArenaEvent {
  type: string;
  side?: ArenaSide;
  text?: string;
  status?: string;
  metrics?: ResponseMetrics;
  judgment?: ArenaJudgment;
  conversationId?: string;
  arenaId?: string;
}

export type ArenaDecision = { action: "choose"; side: ArenaSide } | { action: "vote"; vote: ArenaVote } | { action: "cancel" };

export type ArenaQueueAction = { action: "get" } | { action: "add"; text: string } | { action: "remove" };

export const sideLetter = (side: ArenaSide) => side.toUpperCase();
export const otherSide = (side: ArenaSide): ArenaSide => (side === "a" ? "b" : "a");
