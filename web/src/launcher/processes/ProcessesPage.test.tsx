import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { ProcessesPage } from "./ProcessesPage";
import { portState, visibleRows, type ProcessRow } from "./processes";
import { callsOf, fakeCore as core, resetFakeCore } from "../../test/fakeCore";

const { state } = core;
const field = () => screen.getByRole("textbox", { name: "Find a process" });
const names = () => within(screen.getByRole("list", { name: "Processes" })).getAllByRole("button").map((row) => row.querySelector(".process-name")!.firstChild!.textContent!.trim());
const row = (pid: number, name: string, cpu = 0, memoryBytes = 0, version = 1): ProcessRow => ({ pid, version, name, cpu, memoryBytes });
const settle = () => act(async () => {});

async function mount(initialQuery = "") {
  render(<ProcessesPage desktop={state.desktop} initialQuery={initialQuery} />);
  await settle();
}

beforeEach(() => {
  resetFakeCore();
  state.handlers.set("launcher_processes", () => ({ rows: [row(10, "editor", 12.5, 2_097_152, 7), row(20, "server", 1, 734_003_200)], canQuit: true }));
});

afterEach(() => vi.useRealTimers());

describe("port queries", () => {
  it.each([
    ["", { kind: "none" }],
    ["editor", { kind: "none" }],
    ["portal", { kind: "none" }],
    ["port 3000", { kind: "port", port: 3000 }],
    ["  PORT:8080 ", { kind: "port", port: 8080 }],
    ["port: 1", { kind: "port", port: 1 }],
    ["port", { kind: "invalid" }],
    ["port 70000", { kind: "invalid" }],
    ["port 0", { kind: "invalid" }],
    ["port 3x", { kind: "invalid" }],
  ])("%j reads as %j", (query, expected) => expect(portState(query)).toEqual(expected));

  it("sends nothing for an invalid port and says what is allowed", async () => {
    await mount("port 70000");
    expect(screen.getByText("Enter a TCP port from 1 to 65535.")).toBeInTheDocument();
    expect(callsOf("launcher_processes")).toHaveLength(0);
    expect(screen.getByRole("button", { name: "Refresh" })).toBeDisabled();
  });

  it("waits until the port is typed, then asks once for it", async () => {
    vi.useFakeTimers();
    await mount();
    expect(callsOf("launcher_processes").map((c) => c.args)).toEqual([{ port: null }]);
    for (const text of ["port 3", "port 30", "port 300", "port 3000"]) {
      fireEvent.change(field(), { target: { value: text } });
      await act(async () => vi.advanceTimersByTime(100));
    }
    await act(async () => vi.advanceTimersByTime(200));
    expect(callsOf("launcher_processes").map((c) => c.args)).toEqual([{ port: null }, { port: 3000 }]);
    // A name filters the listing in hand.
    state.handlers.set("launcher_processes", () => ({ rows: [], canQuit: true }));
    fireEvent.change(field(), { target: { value: "ed" } });
    await act(async () => vi.advanceTimersByTime(500));
    expect(screen.getByText("No matching processes.")).toBeInTheDocument();
  });

  it("says when nothing listens on the port", async () => {
    state.handlers.set("launcher_processes", () => ({ rows: [], canQuit: true }));
    vi.useFakeTimers();
    await mount("port 3000");
    expect(screen.getByText("Reading processes…")).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(200));
    expect(screen.getByText("No processes owned by you are listening on port 3000.")).toBeInTheDocument();
  });
});

describe("the list", () => {
  it("shows rows by CPU, by memory on request, filtered by name or pid", async () => {
    await mount();
    expect(names()).toEqual(["editor", "server"]);
    const editor = screen.getAllByRole("button").find((button) => button.textContent?.includes("editor"))!;
    expect(editor).toHaveTextContent("PID 10");
    expect(editor).toHaveTextContent("12.5% CPU");
    expect(editor).toHaveTextContent("2 MiB");
    fireEvent.click(screen.getByRole("radio", { name: "Memory" }));
    expect(names()).toEqual(["server", "editor"]);
    fireEvent.change(field(), { target: { value: "20" } });
    expect(names()).toEqual(["server"]);
    fireEvent.change(field(), { target: { value: "EDIT" } });
    expect(names()).toEqual(["editor"]);
    expect(callsOf("launcher_processes")).toHaveLength(1);
  });

  it("orders equal keys by name, then by pid, and shows fifty at a time", async () => {
    expect(visibleRows([row(9, "b"), row(3, "a"), row(2, "b")], "", { kind: "none" }, "cpu").map((r) => r.pid)).toEqual([3, 2, 9]);
    state.handlers.set("launcher_processes", () => ({ rows: Array.from({ length: 120 }, (_, i) => row(i + 2, `p${i}`)), canQuit: true }));
    await mount();
    expect(names()).toHaveLength(50);
    fireEvent.click(screen.getByRole("button", { name: "Show more (70)" }));
    expect(names()).toHaveLength(100);
    fireEvent.change(field(), { target: { value: "p" } });
    expect(names()).toHaveLength(50);
  });

  it("disables the rows where quitting is not possible", async () => {
    state.handlers.set("launcher_processes", () => ({ rows: [row(10, "editor")], canQuit: false }));
    await mount();
    expect(screen.getByText("This Mac can list processes. Open Activity Monitor to quit a process on this version of macOS.")).toBeInTheDocument();
    expect(within(screen.getByRole("list", { name: "Processes" })).getByRole("button")).toBeDisabled();
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows a failed listing's sentence and reloads on focus", async () => {
    state.handlers.set("launcher_processes", () => Promise.reject("Could not read your running processes."));
    await mount();
    expect(screen.getByRole("alert")).toHaveTextContent("Could not read your running processes.");
    state.handlers.set("launcher_processes", () => ({ rows: [row(10, "editor")], canQuit: true }));
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(names()).toEqual(["editor"]);
  });

  it("tells the browser preview to open the app", async () => {
    state.desktop = false;
    await mount();
    expect(screen.getByText("Open Kova for Mac to manage running processes.")).toBeInTheDocument();
    expect(callsOf("launcher_processes")).toHaveLength(0);
  });

  it("moves between the field and the rows with the arrows", async () => {
    await mount();
    const rows = within(screen.getByRole("list", { name: "Processes" })).getAllByRole("button");
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    expect(rows[0]).toHaveFocus();
    fireEvent.keyDown(rows[0]!, { key: "ArrowDown" });
    expect(rows[1]).toHaveFocus();
    fireEvent.keyDown(rows[1]!, { key: "ArrowUp" });
    fireEvent.keyDown(rows[0]!, { key: "ArrowUp" });
    expect(field()).toHaveFocus();
  });
});

describe("quitting", () => {
  it("asks, sends the row's instance and reports the request", async () => {
    await mount();
    fireEvent.keyDown(field(), { key: "Enter" });
    const dialog = screen.getByRole("dialog", { name: "Quit editor?" });
    expect(dialog).toHaveTextContent("PID 10");
    expect(dialog).toHaveTextContent("Send SIGTERM to request termination.");
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toHaveFocus();
    fireEvent.click(within(dialog).getByRole("button", { name: "Quit process" }));
    await settle();
    expect(callsOf("launcher_quit_process").at(-1)!.args).toEqual({ input: { pid: 10, version: 7, port: null, force: false } });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("status")).toHaveTextContent("Quit requested for editor (PID 10).");
    expect(callsOf("launcher_processes")).toHaveLength(2);
  });

  it("switches to force for good, with the port of the listing", async () => {
    vi.useFakeTimers();
    await mount("port 8080");
    await act(async () => vi.advanceTimersByTime(200));
    fireEvent.click(screen.getAllByRole("button").find((button) => button.textContent?.includes("server"))!);
    const dialog = screen.getByRole("dialog", { name: "Quit server?" });
    expect(dialog).toHaveTextContent("PID 20 · Listening on port 8080");
    fireEvent.click(within(dialog).getByRole("button", { name: "Force quit…" }));
    const forced = screen.getByRole("dialog", { name: "Force quit server?" });
    expect(forced).toHaveTextContent("SIGKILL immediately terminates the process. Unsaved changes may be lost.");
    expect(within(forced).queryByRole("button", { name: "Force quit…" })).toBeNull();
    fireEvent.click(within(forced).getByRole("button", { name: "Force quit process" }));
    await settle();
    expect(callsOf("launcher_quit_process").at(-1)!.args).toEqual({ input: { pid: 20, version: 1, port: 8080, force: true } });
    expect(screen.getByRole("status")).toHaveTextContent("Force quit requested for server (PID 20).");
  });

  it("keeps a refusal in the dialog and reloads only when it closes", async () => {
    state.handlers.set("launcher_quit_process", () => Promise.reject("The selected process has ended or changed. Refresh and choose again."));
    await mount();
    fireEvent.keyDown(field(), { key: "Enter" });
    fireEvent.click(screen.getByRole("button", { name: "Quit process" }));
    await settle();
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("alert")).toHaveTextContent("The selected process has ended or changed. Refresh and choose again.");
    expect(within(dialog).getByRole("button", { name: "Quit process" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Force quit…" })).toBeDisabled();
    expect(callsOf("launcher_processes")).toHaveLength(1);
    fireEvent.keyDown(dialog, { key: "Escape" });
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(callsOf("launcher_processes")).toHaveLength(2);
  });
});
