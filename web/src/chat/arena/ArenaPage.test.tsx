import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// A fake core behind the launcher's link to the shell; channels stay the real
// page-side client, fed the way the shell feeds them.
vi.mock("../../launcher/core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "../../launcher/UtilityApp";
import { answerLauncherOnChat, callsOf, fakeCore as core, resetFakeCore } from "../../test/fakeCore";

const { state } = core;
const actionCalls = (action: string) => callsOf("utility_arena_action").filter((c) => (c.args.input as { action: string }).action === action);
const composer = () => screen.getByRole("textbox", { name: "Chat message" });

const ACCOUNT = {
  id: "acct",
  email: "ann@example.com",
  model: "fast",
  modelLabel: "Fast model",
  webSearch: true,
  arenaEnabled: true,
  arenaJudgeEnabled: true,
  models: [
    { id: "fast", label: "Fast model", benchmark: { ttftMs: 300, tokensPerSecond: 80.4, finishMs: 2000 } },
    { id: "deep", label: "Deep model", benchmark: { ttftMs: 900, tokensPerSecond: 40, finishMs: 6000 } },
  ],
};

const JUDGMENT = {
  status: "complete",
  winner: "b",
  reason: "B names the setting.",
  criteria: [
    { label: "Answers the question", kind: "fixed", weight: 75, a: 1, b: 2, reason: "B is exact." },
    { label: "Rollback", kind: "question", weight: 25, a: 0, reason: "Only B says how." },
  ],
  model: "haiku",
  rubricVersion: "r7",
};

/** The round as the service answers it after the stream. */
function serviceRound(extra: Record<string, unknown> = {}) {
  return {
    arenaId: "arena-1",
    conversationId: "conv-1",
    requestId: "req",
    prompt: "Which is faster?",
    lead: "a",
    chosen: null,
    vote: null,
    sides: {
      a: { model: "fast", text: "A says fast.", status: "complete" },
      b: { model: "deep", text: "B says deep.", status: "complete" },
    },
    judgment: JUDGMENT,
    previousJudgments: [],
    ...extra,
  };
}

function deliver(channelArg: unknown, index: number, message: unknown) {
  const id = Number(String(JSON.parse(JSON.stringify(channelArg))).split(":")[1]);
  act(() => window.__KOVA_IPC__!.channel(id, index, message));
}
const emit = (event: string, payload: unknown) => act(() => state.listeners.get(event)?.forEach((listener) => listener({ event, id: 1, payload })));

async function mountInArenaMode() {
  window.history.replaceState(null, "", "/index.html?surface=launcher");
  render(<UtilityApp mode="launcher" />);
  await waitFor(() => expect(callsOf("utility_accounts").length).toBeGreaterThan(0));
  await act(async () => {});
  fireEvent.click(await screen.findByRole("button", { name: "Choose workspace model, Fast model" }));
  fireEvent.click(within(screen.getByRole("dialog", { name: "Workspace model" })).getByRole("button", { name: "Arena" }));
  fireEvent.click(screen.getByRole("button", { name: "Done" }));
  await act(async () => {});
}

async function typeAndSend(text: string) {
  fireEvent.change(composer(), { target: { value: text } });
  fireEvent.keyDown(composer(), { key: "Enter" });
  await act(async () => {});
}

/** Sends a question and streams a whole scripted round into the page. */
async function streamRound() {
  await typeAndSend("Which is faster?");
  const [sent] = callsOf("utility_arena_stream");
  const channel = sent!.args.onEvent;
  const events = [
    { type: "start", conversationId: "conv-1", arenaId: "arena-1" },
    { type: "lead", side: "a" },
    { type: "delta", side: "a", text: "A says " },
    { type: "delta", side: "b", text: "B says " },
    { type: "lead", side: "b" },
    { type: "delta", side: "a", text: "fast." },
    { type: "delta", side: "b", text: "deep." },
    { type: "complete", side: "a", metrics: { ttftMs: 410, finishMs: 1850, tokensPerSecond: 62.5 } },
    { type: "complete", side: "b", metrics: { ttftMs: 520 } },
    { type: "judgment", judgment: JUDGMENT },
    { type: "done", conversationId: "conv-1", arenaId: "arena-1" },
  ];
  events.forEach((event, index) => deliver(channel, index, event));
  return sent!;
}

let finishStream: () => void = () => {};

beforeEach(() => {
  resetFakeCore();
  answerLauncherOnChat([ACCOUNT]);
  state.handlers.set("utility_chat_get", () => ({ id: "conv-1", accountId: "acct", messages: [] }));
  state.handlers.set("utility_chat_stream", () => new Promise(() => {}));
  state.handlers.set("utility_arena_stream", () => new Promise<null>((resolve) => (finishStream = () => resolve(null))));
  state.handlers.set("utility_arena_queue", (args) => {
    const input = args.input as { action: string; text?: string };
    return { text: input.action === "add" ? input.text : null, revision: input.action === "get" ? 0 : 1 };
  });
});

describe("an Arena round", () => {
  it("renders both answers side by side with the lead, the verdict and the vote", async () => {
    await mountInArenaMode();
    const sent = await streamRound();
    expect(sent.args.input).toMatchObject({ accountId: "acct", model: "fast", prompt: "Which is faster?", imageIds: [] });
    expect(callsOf("utility_chat_stream")).toHaveLength(0);

    const pair = screen.getByRole("region", { name: "Arena comparison" });
    const a = within(pair).getByRole("article", { name: "Answer A" });
    const b = within(pair).getByRole("article", { name: "Answer B" });
    expect(a).toHaveTextContent("A says fast.");
    expect(a).toHaveTextContent("First to reply");
    expect(b).toHaveTextContent("B says deep.");
    expect(b).not.toHaveTextContent("First to reply");
    expect(within(a).getByText("TTFT 410 ms")).toBeInTheDocument();

    const verdict = screen.getByRole("region", { name: "Arena judgment" });
    expect(verdict).toHaveTextContent("Haiku favors answer B");
    expect(verdict).toHaveTextContent("Fixed · 75%");
    expect(verdict).toHaveTextContent("Question-specific · 25%");
    expect(verdict).toHaveTextContent("A 0 · B —");
    expect(verdict).toHaveTextContent("haiku · r7");
    expect(within(screen.getByRole("region", { name: "Answer preference" })).getByText("Which answer was better?")).toBeInTheDocument();

    // Once the stream ends the service's record names both models.
    state.handlers.set("utility_arena_action", () => serviceRound());
    act(() => finishStream());
    await act(async () => {});
    expect(actionCalls("get")).toHaveLength(1);
    expect(within(screen.getByRole("article", { name: "Answer A" })).getByText("Fast model")).toBeInTheDocument();
    expect(within(screen.getByRole("article", { name: "Answer B" })).getByText("Deep model")).toBeInTheDocument();
    expect(screen.getByText("Choose an answer or end Arena")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "End Arena" })).toBeEnabled();

    state.handlers.set("utility_arena_action", () => serviceRound({ vote: "tie" }));
    fireEvent.click(screen.getByRole("button", { name: "Tie" }));
    await act(async () => {});
    expect(actionCalls("vote")[0]!.args).toEqual({ id: "arena-1", input: { action: "vote", vote: "tie" } });
    expect(screen.getByText("Tie recorded")).toBeInTheDocument();
  });

  it("choosing an answer sends the queued follow-up with the chosen model", async () => {
    await mountInArenaMode();
    await streamRound();
    act(() => finishStream());
    await act(async () => {});

    await typeAndSend("And on ARM?");
    expect(callsOf("utility_arena_queue").at(-1)!.args).toEqual({ id: "arena-1", input: { action: "add", text: "And on ARM?" } });
    const queued = screen.getByRole("group", { name: "Queued Arena follow-up" });
    expect(queued).toHaveTextContent("After you choose an answer");
    expect(queued).toHaveTextContent("And on ARM?");
    expect(composer()).toHaveValue("");

    state.handlers.set("utility_arena_action", () => serviceRound({ chosen: "b", queuedFollowup: "And on ARM?" }));
    fireEvent.click(screen.getByRole("button", { name: "Continue with B" }));
    await act(async () => {});

    expect(actionCalls("choose")[0]!.args).toEqual({ id: "arena-1", input: { action: "choose", side: "b" } });
    const followUp = callsOf("utility_chat_stream");
    expect(followUp).toHaveLength(1);
    expect(followUp[0]!.args.input).toEqual({ requestId: "followup_arena-1", accountId: "acct", conversationId: "conv-1", model: "deep", prompt: "And on ARM?" });
    expect(screen.queryByRole("region", { name: "Arena comparison" })).toBeNull();
    expect(callsOf("utility_chat_get").at(-1)!.args).toEqual({ input: { id: "conv-1" } });
    // The conversation goes on with B's model, in single-model mode.
    expect(screen.getByRole("button", { name: "Choose workspace model, Deep model" })).toBeInTheDocument();
  });

  it("a follow-up that cannot be sent is offered back as unsent", async () => {
    state.handlers.set("utility_chat_stream", () => Promise.reject("Workspace AI is busy."));
    await mountInArenaMode();
    await streamRound();
    act(() => finishStream());
    await act(async () => {});
    state.handlers.set("utility_arena_action", () => serviceRound({ chosen: "a", queuedFollowup: "Next?" }));
    fireEvent.click(screen.getByRole("button", { name: "Continue with A" }));
    await act(async () => {});
    expect(screen.getByRole("alert")).toHaveTextContent("Workspace AI is busy.");
    expect(screen.getByText("Unsent")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Use as draft" }));
    expect(composer()).toHaveValue("Next?");
    expect(screen.queryByText("Unsent")).toBeNull();
  });

  it("ending the Arena keeps a queued follow-up as unsent", async () => {
    await mountInArenaMode();
    await streamRound();
    act(() => finishStream());
    await act(async () => {});
    state.handlers.set("utility_arena_action", () => serviceRound({ cancelled: true, queuedFollowup: "Kept?" }));
    fireEvent.click(screen.getByRole("button", { name: "End Arena" }));
    await act(async () => {});
    expect(actionCalls("cancel")).toHaveLength(1);
    expect(callsOf("utility_chat_stream")).toHaveLength(0);
    expect(screen.getByRole("button", { name: "Dismiss unsent Arena follow-up" })).toBeInTheDocument();
  });

  it("a stream refused before it started recovers, then gives the question back", async () => {
    state.handlers.set("utility_arena_stream", () => Promise.reject("Arena is busy"));
    state.handlers.set("utility_arena_action", () => Promise.reject("Not found"));
    await mountInArenaMode();
    await typeAndSend("Which is faster?");
    await act(async () => {});
    const [recover] = actionCalls("recover");
    expect(recover!.args.id).toBe((callsOf("utility_arena_stream")[0]!.args.input as { requestId: string }).requestId);
    expect(screen.getByRole("alert")).toHaveTextContent("Arena is busy");
    expect(screen.queryByRole("region", { name: "Arena comparison" })).toBeNull();
    expect(composer()).toHaveValue("Which is faster?");
  });

  it("a message with Mac windows is refused and keeps the windows", async () => {
    state.handlers.set("utility_desktop_windows", () => [{ id: "w-1-aaaaaaaaaaaaaaaa", app: "Notes", title: "Groceries" }]);
    await mountInArenaMode();
    fireEvent.click(screen.getByRole("button", { name: "Mac apps" }));
    const dialog = await screen.findByRole("dialog", { name: "Choose Mac windows" });
    fireEvent.click(await within(dialog).findByRole("checkbox", { name: /Notes/ }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Use 1 window" }));
    await typeAndSend("Which is faster?");
    expect(screen.getByRole("alert")).toHaveTextContent("Remove the selected Mac windows to use Arena. Both models can use web search.");
    expect(callsOf("utility_arena_stream")).toHaveLength(0);
    expect(composer()).toHaveValue("Which is faster?");
    expect(screen.getByRole("group", { name: "Selected Mac windows" })).toHaveTextContent("Notes · Groceries");
  });

  it("the footer follows the round: answering, judging, then the choice", async () => {
    await mountInArenaMode();
    await typeAndSend("Which is faster?");
    const channel = callsOf("utility_arena_stream")[0]!.args.onEvent;
    const steps: [unknown, string][] = [
      [{ type: "start", conversationId: "conv-1", arenaId: "arena-1", judgment: { ...JUDGMENT, status: "pending" } }, "Responding…"],
      [{ type: "complete", side: "a" }, "Responding…"],
      [{ type: "complete", side: "b" }, "Judging answers…"],
      [{ type: "judgment", judgment: JUDGMENT }, "Choose an answer or end Arena"],
    ];
    steps.forEach(([event, footer], index) => {
      deliver(channel, index, event);
      expect(screen.getByText(footer)).toBeInTheDocument();
    });
  });

  it("another window's decision refreshes the round", async () => {
    await mountInArenaMode();
    await streamRound();
    act(() => finishStream());
    await act(async () => {});
    state.handlers.set("utility_arena_action", () => serviceRound({ chosen: "a" }));
    const before = actionCalls("get").length;
    emit("utility-arena-resolved", { arenaId: "other" });
    await act(async () => {});
    expect(actionCalls("get")).toHaveLength(before);
    emit("utility-arena-resolved", { arenaId: "arena-1", conversationId: "conv-1" });
    await act(async () => {});
    expect(actionCalls("get")).toHaveLength(before + 1);
    expect(screen.queryByRole("region", { name: "Arena comparison" })).toBeNull();
  });

  it("keeps the queue state with the highest revision", async () => {
    await mountInArenaMode();
    await streamRound();
    emit("utility-arena-queue", { arenaId: "arena-1", text: "newer", revision: 5 });
    emit("utility-arena-queue", { arenaId: "arena-1", text: "older", revision: 4 });
    emit("utility-arena-queue", { arenaId: "arena-2", text: "other Arena", revision: 9 });
    expect(screen.getByRole("group", { name: "Queued Arena follow-up" })).toHaveTextContent("newer");
  });
});

describe("the model picker in Arena mode", () => {
  it("opens the service's leaderboard in the browser", async () => {
    state.handlers.set("utility_open_url", () => null);
    await mountInArenaMode();
    fireEvent.click(await screen.findByRole("button", { name: /Choose workspace model/ }));
    fireEvent.click(within(screen.getByRole("dialog", { name: "Workspace model" })).getByRole("button", { name: "Leaderboard ↗" }));
    await waitFor(() => expect(callsOf("utility_open_url")).toHaveLength(1));
    expect(callsOf("utility_open_url")[0]!.args).toEqual({ input: { url: "https://kova.app/arena/leaderboard" } });
  });
});

describe("rubric feedback", () => {
  it("refuses a rejudge whose verdict used an older revision", async () => {
    state.handlers.set("utility_arena_rubric", (args) => {
      const input = args.input as { action: string; criticism?: string; revision?: number };
      return input.action === "get" ? { revision: 2, criticism: "" } : { revision: 3, criticism: input.criticism };
    });
    await mountInArenaMode();
    await streamRound();
    act(() => finishStream());
    await act(async () => {});
    state.handlers.set("utility_arena_action", () => serviceRound({ judgment: { ...JUDGMENT, feedbackRevision: 2 } }));

    fireEvent.click(screen.getByRole("button", { name: "Give rubric feedback" }));
    const dialog = await screen.findByRole("dialog", { name: "Arena judge rubric" });
    await act(async () => {});
    expect(within(dialog).getByText("Private to you in ann@example.com. Applies to your next Arena pairs. Clear to reset.")).toBeInTheDocument();
    fireEvent.change(within(dialog).getByRole("textbox", { name: "Feedback for Haiku" }), { target: { value: "  Reward rollback steps.  " } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save and rejudge this pair" }));
    await act(async () => {});

    expect(callsOf("utility_arena_rubric").at(-1)!.args).toEqual({ accountId: "acct", input: { action: "save", revision: 2, criticism: "Reward rollback steps.", arenaId: "arena-1" } });
    expect(actionCalls("rejudge")[0]!.args).toEqual({ id: "arena-1", input: { action: "rejudge", revision: 3 } });
    expect(within(dialog).getByRole("alert")).toHaveTextContent("Feedback was saved. The revised verdict could not be confirmed.");
  });

  it("a confirmed rejudge shows the new verdict with the earlier one", async () => {
    state.handlers.set("utility_arena_rubric", () => ({ revision: 4, criticism: "Be brief." }));
    await mountInArenaMode();
    await streamRound();
    act(() => finishStream());
    await act(async () => {});
    state.handlers.set("utility_arena_action", () =>
      serviceRound({ judgment: { ...JUDGMENT, winner: "tie", feedbackRevision: 4 }, previousJudgments: [JUDGMENT] }),
    );
    fireEvent.click(screen.getByRole("button", { name: "Give rubric feedback" }));
    const dialog = await screen.findByRole("dialog", { name: "Arena judge rubric" });
    await act(async () => {});
    fireEvent.click(within(dialog).getByRole("button", { name: "Rejudge this pair" }));
    await act(async () => {});
    expect(screen.queryByRole("dialog", { name: "Arena judge rubric" })).toBeNull();
    const verdict = screen.getByRole("region", { name: "Arena judgment" });
    expect(verdict).toHaveTextContent("Haiku judged a tie");
    expect(verdict).toHaveTextContent("Earlier verdicts (1)");
    expect(verdict).toHaveTextContent("Original verdict");
  });
});
