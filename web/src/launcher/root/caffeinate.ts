// What the Caffeinate row says and does for a query and the known state.

import type { CaffeinateState } from "../types";

export const CAFFEINATE_KEYWORDS = ["caffeinate", "coffee", "caffeine", "caffeineite", "keep awake", "prevent sleep"];
export const CAFFEINATE_HINT = "Try “caffeinate 30m” or “caffeinate 2h”";
const STOP_KEYWORDS = ["stop caffeinate", "stop keeping awake"];
const MAX_SECONDS = 4_294_967_295;

const UNITS: { pattern: RegExp; seconds: number; word: string }[] = [
  { pattern: /^(?:seconds?|secs?|s)$/, seconds: 1, word: "second" },
  { pattern: /^(?:minutes?|mins?|m)$/, seconds: 60, word: "minute" },
  { pattern: /^(?:hours?|hrs?|h)$/, seconds: 3600, word: "hour" },
];

// A start for 0 seconds keeps the Mac awake until stopped.
export type CaffeinateRequest = { action: "start"; seconds: number } | { action: "status" } | { action: "stop" };

export interface CaffeinateRow {
  name: string;
  detail: string;
  keywords: string[];
  /** null: the row only shows the hint. */
  request: CaffeinateRequest | null;
}

/** A typed duration: "caffeinate for 2 h" and the like. */
export type Duration = { kind: "duration"; seconds: number; label: string } | { kind: "unreadable" } | null;

export function readDuration(query: string): Duration {
  const lower = query.trim().toLowerCase();
  const keyword = CAFFEINATE_KEYWORDS.find((word) => lower.startsWith(word + " ") || lower.startsWith(word + "\t"));
  if (!keyword) return null;
  const rest = lower.slice(keyword.length).trim();
  const parsed = /^(?:for\s+)?(\d+)\s*([a-z]+)$/.exec(rest);
  const unit = parsed ? UNITS.find((candidate) => candidate.pattern.test(parsed[2]!)) : undefined;
  if (parsed && unit) {
    const count = Number(parsed[1]);
    const seconds = count * unit.seconds;
    if (seconds > 0 && seconds <= MAX_SECONDS) {
      return { kind: "duration", seconds, label: `${count} ${unit.word}${count === 1 ? "" : "s"}` };
    }
  }
  if (/^(?:for|[+\-.\d])/.test(rest)) return { kind: "unreadable" };
  return null;
}

function endTime(endsAt: number, now: Date): string {
  const end = new Date(endsAt);
  const time = end.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
  const today = end.toDateString() === now.toDateString();
  return today ? time : `${end.toLocaleDateString(undefined, { month: "short", day: "numeric" })} ${time}`;
}

export function caffeinateRow(query: string, state: CaffeinateState, now: Date = new Date()): CaffeinateRow {
  const duration = readDuration(query);
  const typed = query.trim();
  if (duration?.kind === "duration") {
    return {
      name: `Caffeinate for ${duration.label}`,
      detail: "Keep your Mac and display awake",
      keywords: [typed],
      request: { action: "start", seconds: duration.seconds },
    };
  }
  if (duration?.kind === "unreadable") {
    return { name: "Caffeinate for…", detail: CAFFEINATE_HINT, keywords: [typed], request: null };
  }
  if (!state.known) {
    return {
      name: "Check Caffeinate Status",
      detail: "Check whether Kova is keeping your Mac awake",
      keywords: CAFFEINATE_KEYWORDS,
      request: { action: "status" },
    };
  }
  if (!state.on) {
    return {
      name: "Caffeinate",
      detail: `Keep Mac and display awake · ${CAFFEINATE_HINT}`,
      keywords: CAFFEINATE_KEYWORDS,
      request: { action: "start", seconds: 0 },
    };
  }
  return {
    name: "Decaffeinate",
    detail: state.endsAt === null ? "Keeping awake until stopped" : `Keeping awake until ${endTime(state.endsAt, now)}`,
    keywords: [...CAFFEINATE_KEYWORDS, ...STOP_KEYWORDS],
    request: { action: "stop" },
  };
}

/** When to read the state again after it said it ends at endsAt. */
export function refreshDelay(endsAt: number, now: number): number {
  return Math.min(2_147_483_647, Math.max(250, endsAt + 100 - now));
}

/** The state an answer of launcher_caffeinate describes. */
export function stateFromAnswer(answer: unknown): CaffeinateState {
  if (answer === null) return { known: true, on: false };
  if (answer && typeof answer === "object" && "endsAt" in answer) {
    const endsAt = (answer as { endsAt: unknown }).endsAt;
    return { known: true, on: true, endsAt: typeof endsAt === "number" ? endsAt : null };
  }
  return { known: false };
}
