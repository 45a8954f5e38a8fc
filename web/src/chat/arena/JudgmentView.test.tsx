import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const calls = vi.hoisted(() => ({ answer: (() => null) as () => unknown, count: 0 }));
vi.mock("../../launcher/commands", () => ({
  call: async () => {
    calls.count += 1;
    return calls.answer();
  },
}));

import { JUDGMENT_POLL_ATTEMPTS, JUDGMENT_POLL_MS, JudgmentView, type JudgmentSnapshot } from "./JudgmentView";

const pendingRound = { arenaId: "a1", sides: { a: { text: "", status: "complete" }, b: { text: "", status: "complete" } }, judgment: { status: "pending" } };

function Saved() {
  let snapshot: JudgmentSnapshot | null = null;
  return (
    <JudgmentView
      arenaId="a1"
      judgment={{ status: "pending" }}
      saved
      judgeEnabled
      snapshot={snapshot}
      setSnapshot={(next) => {
        snapshot = next;
      }}
      onFeedback={() => {}}
    />
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  calls.count = 0;
  calls.answer = () => pendingRound;
});
afterEach(() => vi.useRealTimers());

describe("a saved verdict that is still pending", () => {
  it("stops asking after 40 attempts and offers to check again", async () => {
    render(<Saved />);
    expect(screen.getByRole("status")).toHaveTextContent("Haiku is judging both answers…");
    for (let i = 0; i < JUDGMENT_POLL_ATTEMPTS + 5; i += 1) {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(JUDGMENT_POLL_MS);
      });
    }
    expect(calls.count).toBe(JUDGMENT_POLL_ATTEMPTS);
    expect(screen.getByText(/The verdict has not arrived\./)).toBeInTheDocument();

    calls.answer = () => {
      throw "offline";
    };
    fireEvent.click(screen.getByRole("button", { name: "Check again" }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(JUDGMENT_POLL_MS);
    });
    expect(calls.count).toBe(JUDGMENT_POLL_ATTEMPTS + 2);
    expect(screen.queryByText(/The verdict has not arrived\./)).toBeNull();
  });
});
