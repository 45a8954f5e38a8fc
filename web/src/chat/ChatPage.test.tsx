import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// A fake core behind the launcher's link to the shell; channels stay the real
// page-side client, fed the way the shell feeds them.
vi.mock("../launcher/core", async () => (await import("../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "../launcher/UtilityApp";
import { answerLauncherOnChat, callsOf, fakeCore as core, resetFakeCore } from "../test/fakeCore";

const { state } = core;
const emit = (event: string, payload: unknown) => act(() => state.listeners.get(event)?.forEach((listener) => listener({ event, id: 1, payload })));
const composer = () => screen.getByRole("textbox", { name: "Chat message" });
const transcriptText = () => document.querySelector(".chat-transcript")?.textContent ?? "";

const ACCOUNT = {
  id: "acct",
  email: "ann@example.com",
  model: "fast",
  modelLabel: "Fast model",
  webSearch: true,
  models: [
    { id: "fast", label: "Fast model", benchmark: { ttftMs: 300, tokensPerSecond: 80.4, finishMs: 2000 } },
    { id: "deep", label: "Deep model", benchmark: { ttftMs: 900, tokensPerSecond: 40, finishMs: 6000 } },
  ],
};

/** Feeds a channel as the shell does: window.__KOVA_IPC__.channel(id, index, message). */
function deliver(channelArg: unknown, index: number, message: unknown) {
  const id = Number(String(JSON.parse(JSON.stringify(channelArg))).split(":")[1]);
  act(() => window.__KOVA_IPC__!.channel(id, index, message));
}

async function mount(mode: "launcher" | "chat", address: string) {
  window.history.replaceState(null, "", address);
  render(<UtilityApp mode={mode} />);
  await waitFor(() => expect(callsOf("utility_accounts").length).toBeGreaterThan(0));
  await act(async () => {});
}

async function typeAndSend(text: string) {
  fireEvent.change(composer(), { target: { value: text } });
  fireEvent.keyDown(composer(), { key: "Enter" });
  await act(async () => {});
}

beforeEach(() => {
  resetFakeCore();
  answerLauncherOnChat([ACCOUNT]);
  state.handlers.set("utility_chat_stream", () => new Promise(() => {}));
});

describe("sending from the launcher", () => {
  it("streams its own reply, in channel order even when messages arrive out of order", async () => {
    await mount("launcher", "/index.html?surface=launcher");
    await typeAndSend("What changed?");
    const [sent] = callsOf("utility_chat_stream");
    const input = sent!.args.input as Record<string, unknown>;
    expect(input).toMatchObject({ accountId: "acct", model: "fast", prompt: "What changed?", imageIds: [] });
    expect(input).not.toHaveProperty("conversationId");
    expect(composer()).toHaveValue("");
    expect(screen.getByText("Responding…")).toBeInTheDocument();

    const channel = sent!.args.onEvent;
    deliver(channel, 2, { type: "delta", text: " world" });
    deliver(channel, 1, { type: "delta", text: "**Hello**" });
    expect(transcriptText()).not.toContain("Hello");
    deliver(channel, 0, { type: "start", conversationId: "c1" });
    expect(transcriptText()).toContain("Hello world");
    expect(document.querySelector(".chat-entry-assistant strong")?.textContent).toBe("Hello");
    deliver(channel, 3, { type: "done", conversationId: "c1", model: "fast", metrics: { ttftMs: 420, finishMs: 1250, tokensPerSecond: 48.25 } });
    expect(screen.getByText("TTFT 420 ms")).toBeInTheDocument();
    expect(screen.getByText("Finished 1.25 s")).toBeInTheDocument();
    expect(screen.getByText("≈48.3 tok/s")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Send ↑" })).toBeInTheDocument();
    // The next question continues the conversation.
    await typeAndSend("And then?");
    expect((callsOf("utility_chat_stream")[1]!.args.input as Record<string, unknown>).conversationId).toBe("c1");
  });

  it.each([
    [12_000, true],
    [12_001, false],
  ])("a question of %i characters is sent: %s", async (length, sent) => {
    await mount("launcher", "/index.html?surface=launcher");
    await typeAndSend("y".repeat(length));
    expect(callsOf("utility_chat_stream")).toHaveLength(sent ? 1 : 0);
    if (!sent) {
      expect(screen.getByRole("alert")).toHaveTextContent("Your message and attached clipboard text exceed 12,000 characters. Shorten the message or remove an attachment.");
      expect(composer()).toHaveValue("y".repeat(length));
    }
  });

  it("a rejected stream marks the turn and shows the sentence", async () => {
    state.handlers.set("utility_chat_stream", () => Promise.reject("Workspace AI is busy."));
    await mount("launcher", "/index.html?surface=launcher");
    await typeAndSend("Hello?");
    expect(screen.getByRole("alert")).toHaveTextContent("Workspace AI is busy.");
    expect(transcriptText()).toContain("Response unavailable");
    expect(transcriptText()).toContain("Response interrupted");
  });

  it("a reply the user stopped says so calmly, not as an error", async () => {
    state.handlers.set("utility_chat_cancel", () => null);
    await mount("launcher", "/index.html?surface=launcher");
    await typeAndSend("Tell me everything");
    const channel = callsOf("utility_chat_stream")[0]!.args.onEvent;
    deliver(channel, 0, { type: "start", conversationId: "c1" });
    deliver(channel, 1, { type: "delta", text: "Once upon" });
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    await act(async () => {});
    expect(callsOf("utility_chat_cancel")).toHaveLength(1);
    deliver(channel, 2, { type: "error", message: "Stopped", conversationId: "c1" });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Stopped")).toBeInTheDocument();
    expect(transcriptText()).toContain("Once upon");
    expect(transcriptText()).toContain("Response interrupted");
  });

  it("a mail question opens mail search instead", async () => {
    await mount("launcher", "/index.html?surface=launcher");
    await typeAndSend("find emails from Ann");
    expect(callsOf("utility_chat_stream")).toHaveLength(0);
    expect(document.querySelector(".utility-page-mailsearch")).not.toBeNull();
  });

  it("the local location asks for a running model", async () => {
    state.stored.set("kova-ai-location", "local");
    state.handlers.set("utility_local_chat_list", () => Promise.reject("Local model chat is not available yet."));
    window.history.replaceState(null, "", "/index.html?surface=launcher");
    render(<UtilityApp mode="launcher" />);
    await act(async () => {});
    expect(screen.getByRole("heading", { name: "Chat on this Mac" })).toBeInTheDocument();
    fireEvent.change(composer(), { target: { value: "Hi" } });
    fireEvent.keyDown(composer(), { key: "Enter" });
    expect(screen.getByRole("alert")).toHaveTextContent("Choose a running local model before sending.");
  });

  it("the local location sends the chosen server's port and model", async () => {
    state.stored.set("kova-ai-location", "local");
    state.stored.set("kova-local-ai-port", "8080");
    state.stored.set("kova-local-model-8080", "qwen3:8b");
    state.handlers.set("utility_local_chat_list", () => []);
    state.handlers.set("utility_local_servers", () => []);
    state.handlers.set("utility_local_models", (args) => (args.port === 8080 ? ["llama3.2:latest", "qwen3:8b"] : []));
    state.handlers.set("utility_local_chat_stream", () => new Promise(() => {}));
    window.history.replaceState(null, "", "/index.html?surface=launcher");
    render(<UtilityApp mode="launcher" />);
    await waitFor(() => expect(document.querySelector(".utility-local-server summary")?.textContent).toBe("Local server · qwen3:8b · 127.0.0.1:8080"));
    await typeAndSend("Hi there");
    const [sent] = callsOf("utility_local_chat_stream");
    const input = sent!.args.input as Record<string, unknown>;
    expect(input).toMatchObject({ prompt: "Hi there", port: 8080, model: "qwen3:8b" });
    expect(String(input.requestId)).toMatch(/^local_/);
    expect(input).not.toHaveProperty("imageIds");
  });
});

describe("quick ask from the search field", () => {
  function pendingAccounts() {
    let release: (accounts: unknown) => void = () => undefined;
    state.handlers.set("utility_accounts", () => new Promise((resolve) => (release = resolve)));
    return (accounts: unknown) => act(async () => release(accounts));
  }

  async function askFromRoot(text: string) {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    window.history.replaceState(null, "", "/index.html?surface=launcher");
    render(<UtilityApp mode="launcher" />);
    await waitFor(() => expect(callsOf("utility_accounts").length).toBeGreaterThan(0));
    const search = screen.getByRole("textbox", { name: "Search apps, settings and commands" });
    fireEvent.change(search, { target: { value: text } });
    fireEvent.click(screen.getByRole("button", { name: /Ask AI/ }));
    await act(async () => {});
  }

  it("is sent as soon as the workspace is ready", async () => {
    const release = pendingAccounts();
    await askFromRoot("Summarise my week");
    expect(composer()).toHaveValue("Summarise my week");
    expect(callsOf("utility_chat_stream")).toHaveLength(0);
    await release([ACCOUNT]);
    await waitFor(() => expect(callsOf("utility_chat_stream")).toHaveLength(1));
    expect((callsOf("utility_chat_stream")[0]!.args.input as { prompt: string }).prompt).toBe("Summarise my week");
  });

  it("is dropped when the user edits the composer first", async () => {
    const release = pendingAccounts();
    await askFromRoot("Summarise my week");
    fireEvent.change(composer(), { target: { value: "Summarise my month" } });
    await release([ACCOUNT]);
    await act(async () => {});
    expect(callsOf("utility_chat_stream")).toHaveLength(0);
    expect(composer()).toHaveValue("Summarise my month");
  });
});

describe("quick ask in the local location", () => {
  it("waits for the model server to be found, then sends once with the chosen model", async () => {
    state.stored.set("kova-ai-location", "local");
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    state.handlers.set("utility_local_chat_list", () => []);
    state.handlers.set("utility_local_servers", () => []);
    let answerModels: (models: string[]) => void = () => undefined;
    state.handlers.set("utility_local_models", () => new Promise((resolve) => (answerModels = resolve)));
    state.handlers.set("utility_local_chat_stream", () => new Promise(() => {}));
    window.history.replaceState(null, "", "/index.html?surface=launcher");
    render(<UtilityApp mode="launcher" />);
    await act(async () => {});
    fireEvent.change(screen.getByRole("textbox", { name: "Search apps, settings and commands" }), { target: { value: "Plan my day" } });
    fireEvent.click(screen.getByRole("button", { name: /Ask AI/ }));
    await waitFor(() => expect(callsOf("utility_local_models")).toHaveLength(1));
    expect(composer()).toHaveValue("Plan my day");
    expect(callsOf("utility_local_chat_stream")).toHaveLength(0);
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => answerModels(["llama3.2:latest"]));
    await waitFor(() => expect(callsOf("utility_local_chat_stream")).toHaveLength(1));
    expect(callsOf("utility_local_chat_stream")[0]!.args.input).toMatchObject({ prompt: "Plan my day", model: "llama3.2:latest", port: 11434 });
    await act(async () => {});
    expect(callsOf("utility_local_chat_stream")).toHaveLength(1);
  });
});

describe("the chat window's address", () => {
  it("opens its workspace conversation even while the chat is set to this Mac", async () => {
    state.stored.set("kova-ai-location", "local");
    state.handlers.set("utility_local_chat_list", () => []);
    state.handlers.set("utility_local_servers", () => []);
    state.handlers.set("utility_local_models", () => []);
    state.handlers.set("utility_chat_get", () => ({
      id: "c7",
      accountId: "acct",
      messages: [
        { id: "u1", role: "user", content: "Where is the plan?", status: "complete", requestId: "r1" },
        { id: "a1", role: "assistant", content: "In the shared folder.", status: "complete", requestId: "r1", model: "fast" },
      ],
    }));
    window.history.replaceState(null, "", "/index.html?surface=chat&conversation=c7");
    render(<UtilityApp mode="chat" />);
    await waitFor(() => expect(transcriptText()).toContain("In the shared folder."));
    expect(callsOf("utility_chat_get")[0]!.args).toEqual({ input: { id: "c7" } });
    expect(screen.getByRole("button", { name: "Workspace" })).toHaveAttribute("aria-pressed", "true");
    expect(state.stored.get("kova-ai-location")).toBe("workspace");
  });
});

describe("replies of the other window", () => {
  const conversation = {
    id: "c1",
    accountId: "acct",
    messages: [
      { id: "u1", role: "user", content: "First", status: "complete", requestId: "r1" },
      { id: "a1", role: "assistant", content: "Stored answer", status: "complete", requestId: "r1", model: "fast" },
    ],
  };
  const event = (requestId: string, conversationId: string, type: string, assistantText: string, extra: Record<string, unknown> = {}) => ({
    conversationId,
    requestId,
    assistantText,
    event: { type, ...extra },
  });

  it("the chat window follows a reply started elsewhere and reopens it when it ends", async () => {
    const stored = { ...conversation, messages: [...conversation.messages] };
    state.handlers.set("utility_chat_get", () => stored);
    await mount("chat", "/index.html?surface=chat&conversation=c1");
    await waitFor(() => expect(transcriptText()).toContain("Stored answer"));

    const running = [...conversation.messages, { id: "u2", role: "user", content: "Second", status: "complete", requestId: "r2" }, { id: "a2", role: "assistant", content: "", status: "streaming", requestId: "r2" }];
    state.handlers.set("utility_chat_get", () => ({ ...conversation, messages: running, activeRequestId: "r2" }));
    emit("utility-chat-event", event("r2", "c1", "start", ""));
    await act(async () => {});
    emit("utility-chat-event", event("r2", "c1", "delta", "Live text", { text: "Live text" }));
    expect(transcriptText()).toContain("Live text");
    expect(screen.getByRole("button", { name: "Stop" })).toBeEnabled();

    // Another conversation's events are kept for later and change nothing here.
    emit("utility-chat-event", event("r9", "c2", "delta", "Elsewhere", { text: "Elsewhere" }));
    expect(transcriptText()).not.toContain("Elsewhere");

    const done = [...running.slice(0, 3), { ...running[3]!, content: "Live text, finished", status: "complete", metrics: { ttftMs: 2000 } }];
    state.handlers.set("utility_chat_get", () => ({ ...conversation, messages: done }));
    emit("utility-chat-event", event("r2", "c1", "done", "Live text, finished", { model: "fast" }));
    await waitFor(() => expect(transcriptText()).toContain("Live text, finished"));
    expect(screen.getByText("TTFT 2.00 s")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Send ↑" })).toBeInTheDocument();
  });

  it("the launcher ignores events of conversations that are not open", async () => {
    await mount("launcher", "/index.html?surface=launcher");
    emit("utility-chat-event", event("r9", "c2", "delta", "Elsewhere", { text: "Elsewhere" }));
    expect(transcriptText()).not.toContain("Elsewhere");
    expect(screen.queryByRole("button", { name: "Stop" })).toBeNull();
  });

  it("an open during a send is refused", async () => {
    state.handlers.set("utility_chat_get", () => conversation);
    await mount("launcher", "/index.html?surface=launcher");
    await typeAndSend("Busy?");
    emit("utility-conversation", { conversationId: "c1" });
    expect(screen.getByRole("alert")).toHaveTextContent("Stop the current response before switching conversations.");
    expect(callsOf("utility_chat_get")).toHaveLength(0);
  });
});

describe("the follow-up queue", () => {
  async function running() {
    state.handlers.set("utility_chat_queue", (args) => {
      const input = args.input as { action: string; question?: { id: string; text: string } };
      if (input.action === "add") return { requestId: args.requestId, conversationId: "c1", question: input.question, steering: false, revision: 2 };
      if (input.action === "steer") return { requestId: args.requestId, conversationId: "c1", question: { id: "q", text: "Next?" }, steering: true, revision: 3 };
      return { requestId: args.requestId, conversationId: "c1", question: null, steering: false, revision: 1 };
    });
    await mount("launcher", "/index.html?surface=launcher");
    await typeAndSend("First?");
    const sent = callsOf("utility_chat_stream")[0]!;
    deliver(sent.args.onEvent, 0, { type: "start", conversationId: "c1" });
    await act(async () => {});
    return (sent.args.input as { requestId: string }).requestId;
  }

  it("queues a follow-up while a reply runs, steers it, and ignores other requests' states", async () => {
    const requestId = await running();
    expect(composer()).toHaveAttribute("placeholder", "Queue a follow-up…");
    await typeAndSend("Next?");
    const add = callsOf("utility_chat_queue").find((c) => (c.args.input as { action: string }).action === "add")!;
    expect(add.args).toMatchObject({ requestId, input: { action: "add", question: { text: "Next?" } } });
    const queued = screen.getByRole("group", { name: "Queued follow-up" });
    expect(queued).toHaveTextContent("QueuedNext?");
    expect(composer()).toHaveValue("");
    expect(composer()).toHaveAttribute("placeholder", "Draft another follow-up…");

    // A second follow-up keeps the draft and says why.
    fireEvent.change(composer(), { target: { value: "Another" } });
    fireEvent.keyDown(composer(), { key: "Enter" });
    expect(screen.queryByRole("button", { name: "Queue" })).toBeNull();
    await act(async () => {});
    expect(composer()).toHaveValue("Another");

    emit("utility-chat-queue", { requestId: "someone-else", question: null, steering: false, revision: 99 });
    expect(screen.getByRole("group", { name: "Queued follow-up" })).toBeInTheDocument();

    fireEvent.click(within(queued).getByRole("button", { name: "Steer now" }));
    await act(async () => {});
    expect(screen.getByRole("group", { name: "Queued follow-up" })).toHaveTextContent("Interrupting…");
    expect(screen.getByRole("button", { name: "Stop" })).toBeDisabled();

    // An older state arriving late does not undo the newer one.
    emit("utility-chat-queue", { requestId, question: null, steering: false, revision: 1 });
    expect(screen.getByRole("group", { name: "Queued follow-up" })).toBeInTheDocument();
  });

  it("a follow-up past 12,000 characters is refused", async () => {
    await running();
    await typeAndSend("z".repeat(12_001));
    expect(screen.getByRole("alert")).toHaveTextContent("Shorten your follow-up to 12,000 characters.");
  });

  it("an unsent follow-up can become the draft", async () => {
    const requestId = await running();
    emit("utility-chat-queue", { requestId, conversationId: "c1", unsent: { id: "q", text: "Left over" } });
    fireEvent.click(screen.getByRole("button", { name: "Use as draft" }));
    expect(composer()).toHaveValue("Left over");
    expect(screen.queryByText("Unsent")).toBeNull();
  });
});

describe("the model picker", () => {
  it("chooses the model of the next message and follows other windows' choices", async () => {
    await mount("launcher", "/index.html?surface=launcher");
    fireEvent.click(screen.getByRole("button", { name: "Choose workspace model, Fast model" }));
    const dialog = screen.getByRole("dialog", { name: "Workspace model" });
    expect(within(dialog).getByText("Web search is on for every model.")).toBeInTheDocument();
    const radios = within(dialog).getAllByRole("radio");
    expect(radios.map((radio) => radio.getAttribute("aria-label"))).toEqual(["Fast model", "Deep model"]);
    expect(radios[0]).toHaveAttribute("aria-description", "First token in 0.30 s, 80 reference tokens per second, finished in 2.00 s");
    fireEvent.click(within(dialog).getByRole("radio", { name: "Deep model" }));
    expect(state.stored.get("kova-workspace-ai-model")).toBe("deep");
    fireEvent.click(within(dialog).getByRole("button", { name: "Done" }));
    expect(screen.getByRole("button", { name: "Choose workspace model, Deep model" })).toBeInTheDocument();

    state.stored.set("kova-workspace-ai-model", "fast");
    act(() => window.dispatchEvent(new StorageEvent("storage", { key: "kova-workspace-ai-model" })));
    expect(screen.getByRole("button", { name: "Choose workspace model, Fast model" })).toBeInTheDocument();

    // A stored model the account does not list falls back to its default.
    state.stored.set("kova-workspace-ai-model", "gone");
    act(() => window.dispatchEvent(new StorageEvent("storage", { key: null })));
    expect(screen.getByRole("button", { name: "Choose workspace model, Fast model" })).toBeInTheDocument();

    await typeAndSend("Which model?");
    expect(screen.getByRole("button", { name: "Choose workspace model, Fast model" })).toBeDisabled();
  });
});
