// How a round on screen changes: a new round, one stream event, and reading
// a snapshot that the service answered.

import type { ArenaEvent, ArenaRound, ArenaSide, ArenaSideState } from "./types";

const isSide = (value: unknown): value is ArenaSide => value === "a" || value === "b";

export function newRound(input: { conversationId?: string; requestId: string; prompt: string }): ArenaRound {
  const running = (): ArenaSideState => ({ text: "", status: "running" });
  return {
    arenaId: "",
    conversationId: input.conversationId ?? "",
    requestId: input.requestId,
    prompt: input.prompt,
    lead: null,
    chosen: null,
    vote: null,
    sides: { a: running(), b: running() },
  };
}

function withSide(round: ArenaRound, side: ArenaSide, change: Partial<ArenaSideState>): ArenaRound {
  return { ...round, sides: { ...round.sides, [side]: { ...round.sides[side], ...change } } };
}

/** One event of the stream applied to the round. */
export function applyArenaEvent(round: ArenaRound, event: ArenaEvent): ArenaRound {
  switch (event.type) {
    case "start":
    case "done": {
      let next = round;
      if (typeof event.conversationId === "string") next = { ...next, conversationId: event.conversationId };
      if (typeof event.arenaId === "string") next = { ...next, arenaId: event.arenaId };
      if (event.judgment) next = { ...next, judgment: event.judgment };
      return next;
    }
    case "judgment":
      return event.judgment ? { ...round, judgment: event.judgment } : round;
    case "lead":
      return isSide(event.side) && round.lead === null ? { ...round, lead: event.side } : round;
    case "delta":
      return isSide(event.side) && typeof event.text === "string" ? withSide(round, event.side, { text: round.sides[event.side].text + event.text }) : round;
    case "complete":
      return isSide(event.side) ? withSide(round, event.side, { status: "complete", ...(event.metrics ? { metrics: event.metrics } : {}) }) : round;
    default:
      return isSide(event.side) ? withSide(round, event.side, { status: typeof event.status === "string" ? event.status : "interrupted" }) : round;
  }
}

/** A service answer read as a round, or null when it is not one. */
export function readRound(answer: unknown): ArenaRound | null {
  if (!answer || typeof answer !== "object") return null;
  const value = answer as Partial<ArenaRound>;
  if (!value.sides || typeof value.sides !== "object" || !value.sides.a || !value.sides.b) return null;
  return {
    ...(value as ArenaRound),
    arenaId: typeof value.arenaId === "string" ? value.arenaId : "",
    conversationId: typeof value.conversationId === "string" ? value.conversationId : "",
    requestId: typeof value.requestId === "string" ? value.requestId : "",
    prompt: typeof value.prompt === "string" ? value.prompt : "",
    lead: isSide(value.lead) ? value.lead : null,
    chosen: isSide(value.chosen) ? value.chosen : null,
    vote: value.vote === "a" || value.vote === "b" || value.vote === "tie" ? value.vote : null,
  };
}

export const isResolved = (round: ArenaRound) => round.chosen !== null || round.cancelled === true;
export const sideRunning = (round: ArenaRound) => round.sides.a.status === "running" || round.sides.b.status === "running";
export const bothComplete = (round: ArenaRound) => round.sides.a.status === "complete" && round.sides.b.status === "complete";
