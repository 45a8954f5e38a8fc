import { describe, expect, it } from "vitest";
import { applyArenaEvent, newRound, readRound } from "./roundState";
import type { ArenaEvent, ArenaRound } from "./types";

const apply = (events: ArenaEvent[], start: ArenaRound = newRound({ requestId: "r1", prompt: "q" })) => events.reduce(applyArenaEvent, start);

describe("a round's stream events", () => {
  it.each<[string, ArenaEvent[], (round: ArenaRound) => unknown, unknown]>([
    ["start names the Arena and its conversation", [{ type: "start", conversationId: "c1", arenaId: "a1" }], (r) => [r.arenaId, r.conversationId], ["a1", "c1"]],
    ["the first lead stays", [{ type: "lead", side: "b" }, { type: "lead", side: "a" }], (r) => r.lead, "b"],
    ["deltas append to their side", [{ type: "delta", side: "a", text: "He" }, { type: "delta", side: "b", text: "X" }, { type: "delta", side: "a", text: "llo" }], (r) => [r.sides.a.text, r.sides.b.text], ["Hello", "X"]],
    ["complete carries the metrics", [{ type: "complete", side: "b", metrics: { ttftMs: 5 } }], (r) => [r.sides.b.status, r.sides.b.metrics?.ttftMs, r.sides.a.status], ["complete", 5, "running"]],
    ["an unknown side event without status interrupts that side", [{ type: "mystery", side: "a" }], (r) => [r.sides.a.status, r.sides.b.status], ["interrupted", "running"]],
    ["a side error takes its status", [{ type: "side_error", side: "b", status: "failed" }], (r) => r.sides.b.status, "failed"],
    ["events without a side change nothing else", [{ type: "draft", text: "x" }], (r) => r, newRound({ requestId: "r1", prompt: "q" })],
    ["done sets the judgment", [{ type: "done", judgment: { status: "complete", winner: "a" } }], (r) => r.judgment?.winner, "a"],
    ["judgment replaces the judgment", [{ type: "judgment", judgment: { status: "pending" } }, { type: "judgment", judgment: { status: "unavailable" } }], (r) => r.judgment?.status, "unavailable"],
  ])("%s", (_name, events, pick, expected) => {
    expect(pick(apply(events))).toEqual(expected);
  });

  it("reads only answers that have both sides", () => {
    expect(readRound({ arenaId: "a1" })).toBeNull();
    expect(readRound({ arenaId: "a1", chosen: "c", sides: { a: { text: "", status: "complete" }, b: { text: "", status: "complete" } } })?.chosen).toBeNull();
  });
});
