import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../launcher/core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "../../launcher/UtilityApp";
import type { DesktopActivity } from "../types";
import { ActivitySteps } from "./ActivitySteps";
import { WindowChooser } from "./WindowChooser";
import { answerLauncherOnChat, callsOf, fakeCore as core, resetFakeCore } from "../../test/fakeCore";

const { state } = core;

const NOTES = { id: "w-1-aaaaaaaaaaaaaaaa", app: "Notes", title: "Groceries" };
const MAIL = { id: "w-2-bbbbbbbbbbbbbbbb", app: "Mail", title: "Inbox" };
const windowsOf = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `w-${i + 3}-cccccccccccccccc`, app: `App ${i}`, title: i === 0 ? "" : `Window ${i}` }));

beforeEach(() => {
  resetFakeCore();
});

describe("the window chooser", () => {
  it("lists, filters and hands over up to four windows", async () => {
    state.handlers.set("utility_desktop_windows", () => [NOTES, MAIL, ...windowsOf(4)]);
    const onChange = vi.fn();
    const onClose = vi.fn();
    render(<WindowChooser selected={[]} local={false} onChange={onChange} onClose={onClose} />);
    expect(screen.getByText("Finding windows…")).toBeInTheDocument();
    await screen.findByText("Groceries");
    expect(screen.getByRole("searchbox", { name: "Find a Mac window" })).toHaveFocus();
    expect(screen.getByText(/Workspace AI receives window text and any image it requests\. Automatic appshots stay on this Mac\. Kova asks before changing a window\./)).toBeInTheDocument();
    expect(screen.getByText("Untitled window")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Use no windows" })).toBeEnabled();

    const boxes = screen.getAllByRole("checkbox");
    for (const box of boxes.slice(0, 4)) fireEvent.click(box);
    expect(boxes[4]).toBeDisabled();
    expect(boxes[0]).toBeEnabled();
    expect(screen.getByRole("button", { name: "Use 4 windows" })).toBeInTheDocument();

    fireEvent.change(screen.getByRole("searchbox", { name: "Find a Mac window" }), { target: { value: "  MAIL inb " } });
    expect(screen.getAllByRole("checkbox")).toHaveLength(1);
    fireEvent.change(screen.getByRole("searchbox", { name: "Find a Mac window" }), { target: { value: "zzz" } });
    expect(screen.getByText("No matching windows.")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Use 4 windows" }));
    expect(onChange).toHaveBeenCalledWith([NOTES, MAIL, windowsOf(4)[0], windowsOf(4)[1]]);
    expect(onClose).toHaveBeenCalled();
  });

  it("a refresh keeps only windows still listed unchanged", async () => {
    let listed = [NOTES, MAIL];
    state.handlers.set("utility_desktop_windows", () => listed);
    const onChange = vi.fn();
    render(<WindowChooser selected={[NOTES, MAIL]} local onChange={onChange} onClose={() => {}} />);
    await screen.findByText("Inbox");
    expect(screen.getByText(/Their contents go to the model on this Mac\./)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Use 2 windows" })).toBeInTheDocument();
    listed = [NOTES, { ...MAIL, title: "Drafts" }];
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await screen.findByText("Drafts");
    fireEvent.click(screen.getByRole("button", { name: "Use 1 window" }));
    expect(onChange).toHaveBeenCalledWith([NOTES]);
  });

  it("a listing error empties the list and offers the Accessibility settings", async () => {
    state.handlers.set("utility_desktop_windows", () => Promise.reject("Allow Kova in macOS Privacy & Security for Accessibility or Screen Recording. (PERM_DENIED)"));
    state.handlers.set("utility_request_paste_access", () => Promise.reject("Could not open settings."));
    render(<WindowChooser selected={[NOTES]} local={false} onChange={() => {}} onClose={() => {}} />);
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("PERM_DENIED");
    expect(screen.getByText("Open the windows you want to use, then refresh.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Use no windows" })).toBeInTheDocument();
    fireEvent.click(within(alert).getByRole("button", { name: "Open Accessibility settings" }));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("Could not open settings."));
    expect(callsOf("utility_request_paste_access")).toHaveLength(1);
  });

  it("asks for the windows again once the Accessibility settings were opened", async () => {
    let listings = 0;
    state.handlers.set("utility_desktop_windows", () => {
      listings += 1;
      return listings === 1 ? Promise.reject("Enable Kova in System Settings → Privacy & Security → Accessibility, then refresh windows.") : Promise.resolve([NOTES]);
    });
    state.handlers.set("utility_request_paste_access", () => Promise.resolve(null));
    render(<WindowChooser selected={[]} local={false} onChange={() => {}} onClose={() => {}} />);
    fireEvent.click(within(await screen.findByRole("alert")).getByRole("button", { name: "Open Accessibility settings" }));
    expect(await screen.findByText(NOTES.title)).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(callsOf("utility_desktop_windows")).toHaveLength(2);
  });
});

const step = (id: string, status: string, extra: Partial<DesktopActivity> = {}): DesktopActivity => ({
  id,
  name: "desktop_act",
  window: "Notes · Groceries",
  status,
  summary: `summary of ${id}`,
  ...extra,
});

describe("the activity steps", () => {
  it("an action waiting in the active reply is answered once; a failure shows and enables the buttons again", async () => {
    let answer: (value: unknown) => void = () => {};
    state.handlers.set("utility_desktop_approval", () => new Promise((resolve, reject) => (answer = (v) => (v === "fail" ? reject("This approval is no longer pending.") : resolve(v)))));
    render(<ActivitySteps steps={[step("c1", "approval")]} requestId="req-1" active answerReady={false} />);
    const list = screen.getByRole("list", { name: "Mac activity" });
    expect(list.querySelector("#desktop-step-req-1-c1")).not.toBeNull();
    expect(screen.getByText("Needs approval")).toBeInTheDocument();
    const allow = screen.getByRole("button", { name: "Allow once" });
    fireEvent.click(allow);
    fireEvent.click(allow);
    expect(callsOf("utility_desktop_approval")).toEqual([{ command: "utility_desktop_approval", args: { requestId: "req-1", callId: "c1", allow: true } }]);
    expect(allow).toBeDisabled();
    expect(screen.getByRole("button", { name: "Deny" })).toBeDisabled();
    await act(async () => answer("fail"));
    expect(screen.getByRole("alert")).toHaveTextContent("This approval is no longer pending.");
    expect(screen.getByRole("button", { name: "Deny" })).toBeEnabled();
    fireEvent.click(screen.getByRole("button", { name: "Deny" }));
    expect(callsOf("utility_desktop_approval")[1]!.args).toEqual({ requestId: "req-1", callId: "c1", allow: false });
  });

  it.each([
    ["running", true, "Working"],
    ["running", false, "Interrupted"],
    ["approval", false, "Interrupted"],
    ["done", false, "Done"],
    ["error", true, "Failed"],
    ["interrupted", true, "Interrupted"],
  ])("a %s step (active %s) reads %s", (status, active, label) => {
    render(<ActivitySteps steps={[step("c1", status)]} requestId="req-1" active={active} answerReady={false} />);
    expect(screen.getByText(label)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Allow once" })).toBeNull();
  });

  it("the Reminders save asks to allow and focus Reminders", () => {
    render(<ActivitySteps steps={[step("c1", "approval", { focusesWindow: true })]} requestId="req-1" active answerReady={false} />);
    expect(screen.getByRole("button", { name: "Allow and focus Reminders" })).toBeInTheDocument();
  });

  it("a finished reply folds steps that all went well without pictures", () => {
    const steps = [step("a", "done"), step("b", "done"), step("c", "done")];
    const { container, rerender } = render(<ActivitySteps steps={steps} requestId="r" active={false} answerReady />);
    const summary = container.querySelector("details > summary")!;
    expect(summary.textContent).toBe("✓ 3 Mac actions completed");
    expect(summary.querySelector("[aria-hidden='true']")?.textContent).toBe("✓ ");
    expect(container.querySelector("details")!.open).toBe(false);
    rerender(<ActivitySteps steps={[...steps, step("d", "done", { image: "/data/appshots/x.jpg" })]} requestId="r" active={false} answerReady />);
    expect(container.querySelector("details")).toBeNull();
    expect(screen.getByRole("button", { name: "Expand Appshot of Notes · Groceries" })).toBeInTheDocument();
  });
});

describe("windows on the chat page", () => {
  const ACCOUNT = { id: "acct", email: "ann@example.com", model: "fast", modelLabel: "Fast model", models: [{ id: "fast", label: "Fast model" }] };
  beforeEach(() => {
    answerLauncherOnChat([ACCOUNT]);
    state.handlers.set("utility_chat_stream", () => new Promise(() => {}));
    state.handlers.set("utility_desktop_windows", () => [NOTES, MAIL]);
  });

  it("chosen windows go with the next message only, and a waiting action can be reviewed", async () => {
    window.history.replaceState(null, "", "/index.html?surface=chat");
    render(<UtilityApp mode="chat" />);
    await waitFor(() => expect(callsOf("utility_accounts").length).toBeGreaterThan(0));
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Mac apps" }));
    const dialog = await screen.findByRole("dialog", { name: "Choose Mac windows" });
    // The dialog shows at once; its windows follow when the helper has listed them.
    fireEvent.click(await within(dialog).findByRole("checkbox", { name: /Notes/ }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Use 1 window" }));
    const chips = screen.getByRole("group", { name: "Selected Mac windows" });
    expect(chips).toHaveTextContent("Next message to workspace AI");
    expect(within(chips).getByRole("button", { name: "Remove Notes window Groceries" })).toHaveTextContent("Notes · Groceries ×");

    const field = screen.getByRole("textbox", { name: "Chat message" });
    fireEvent.change(field, { target: { value: "Add milk" } });
    fireEvent.keyDown(field, { key: "Enter", ctrlKey: true });
    await act(async () => {});
    const [sent] = callsOf("utility_chat_stream");
    expect((sent!.args.input as Record<string, unknown>).desktopTools).toEqual([NOTES]);
    expect(screen.queryByRole("group", { name: "Selected Mac windows" })).toBeNull();

    const id = Number(String(JSON.parse(JSON.stringify(sent!.args.onEvent))).split(":")[1]);
    act(() => window.__KOVA_IPC__!.channel(id, 0, { type: "start", conversationId: "c1" }));
    act(() => window.__KOVA_IPC__!.channel(id, 1, { type: "desktop_activity", activity: step("call-1", "approval", { summary: 'click "Add"' }) }));
    expect(screen.getByText("Waiting for your approval")).toBeInTheDocument();
    const item = screen.getByRole("list", { name: "Mac activity" }).querySelector("li")!;
    fireEvent.click(screen.getByRole("button", { name: "Review action · Notes · Groceries" }));
    expect(document.activeElement).toBe(item);
    // A late running event does not undo a settled step.
    act(() => window.__KOVA_IPC__!.channel(id, 2, { type: "desktop_activity", activity: step("call-1", "done", { summary: "Done it" }) }));
    act(() => window.__KOVA_IPC__!.channel(id, 3, { type: "desktop_activity", activity: step("call-1", "running") }));
    expect(item).toHaveTextContent("Done");
    expect(screen.queryByRole("button", { name: /Review action/ })).toBeNull();
  });
});

describe("windows chosen for a message, by location", () => {
  const ACCOUNT = { id: "acct", email: "ann@example.com", model: "fast", modelLabel: "Fast model", models: [{ id: "fast", label: "Fast model" }] };
  beforeEach(() => {
    answerLauncherOnChat([ACCOUNT]);
    state.handlers.set("utility_chat_stream", () => new Promise(() => {}));
    state.handlers.set("utility_local_chat_stream", () => new Promise(() => {}));
    state.handlers.set("utility_local_chat_list", () => []);
    state.handlers.set("utility_local_servers", () => []);
    state.handlers.set("utility_local_models", () => ["llama3.2:latest"]);
    state.handlers.set("utility_desktop_windows", () => [NOTES, MAIL]);
  });

  async function chooseNotes(location: "workspace" | "local") {
    state.stored.set("kova-ai-location", location);
    window.history.replaceState(null, "", "/index.html?surface=chat");
    render(<UtilityApp mode="chat" />);
    if (location === "local") await waitFor(() => expect(document.querySelector(".utility-local-server summary")).toHaveTextContent("llama3.2:latest"));
    else await waitFor(() => expect(callsOf("utility_accounts").length).toBeGreaterThan(0));
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Mac apps" }));
    const dialog = await screen.findByRole("dialog", { name: "Choose Mac windows" });
    fireEvent.click(await within(dialog).findByRole("checkbox", { name: /Notes/ }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Use 1 window" }));
  }

  it.each([
    ["workspace", "Next message to workspace AI", "Selected windows shared for the next message", "Workspace AI can inspect the windows selected for this message."],
    ["local", "Next message to your local model", "Chat history saved on this Mac", null],
  ] as const)("in the %s location the composer, the footer and the empty state say where the window goes", async (location, chips, footer, note) => {
    await chooseNotes(location);
    expect(screen.getByRole("group", { name: "Selected Mac windows" })).toHaveTextContent(chips);
    expect(screen.getByRole("button", { name: "Mac apps · 1" })).toBeInTheDocument();
    expect(screen.getByText(footer)).toBeInTheDocument();
    const empty = document.querySelector(".chat-empty-note");
    if (note === null) expect(empty).toBeNull();
    else expect(empty).toHaveTextContent(note);
  });

  it("a local message carries its windows to the local model", async () => {
    await chooseNotes("local");
    const field = screen.getByRole("textbox", { name: "Chat message" });
    fireEvent.change(field, { target: { value: "What is on my list?" } });
    fireEvent.click(screen.getByRole("button", { name: "Send ↑" }));
    await act(async () => {});
    const [sent] = callsOf("utility_local_chat_stream");
    expect(sent!.args.input).toMatchObject({ prompt: "What is on my list?", model: "llama3.2:latest", desktopTools: [NOTES] });
    expect(screen.queryByRole("group", { name: "Selected Mac windows" })).toBeNull();
    expect(screen.getByRole("button", { name: "Mac apps" })).toBeInTheDocument();
  });
});
