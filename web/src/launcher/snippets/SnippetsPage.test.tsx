import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "../UtilityApp";
import { callsOf, fakeCore as core, resetFakeCore } from "../../test/fakeCore";
import { SnippetDialog } from "./SnippetDialog";
import { listedSnippets, proposedSnippetName } from "./snippetRows";

const { state } = core;
const field = () => screen.getByRole("textbox", { name: "Search Snippets" });
const rowTexts = () => screen.queryAllByRole("option").map((row) => row.querySelector(".utility-row-name")!.textContent);
const selectedText = () => screen.getAllByRole("option").find((row) => row.getAttribute("aria-selected") === "true")?.querySelector(".utility-row-name")?.textContent;

let snippets: unknown = [];
let pasteAvailable = true;

async function mount() {
  render(<UtilityApp mode="launcher" />);
  await waitFor(() => expect(callsOf("utility_take_launcher_page").length).toBeGreaterThan(0));
  await act(async () => {});
}

async function type(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await act(async () => {});
}

beforeEach(() => {
  resetFakeCore();
  snippets = [
    { id: "c1", name: "alpha" },
    { id: "c2", name: "Beta" },
    { id: "c3", name: "gamma" },
  ];
  pasteAvailable = true;
  window.history.replaceState(null, "", "/index.html?surface=launcher&pane=snippets&titlebar=overlay");
  for (const command of ["launcher_apps", "launcher_commands", "utility_links_list", "launcher_system_settings"]) state.handlers.set(command, () => []);
  state.handlers.set("utility_snippets", () => snippets);
  state.handlers.set("launcher_learning", () => ({ items: [], undo: null }));
  state.handlers.set("utility_window_state", () => ({ fullscreen: false, maximized: false, zoom: 100 }));
  state.handlers.set("utility_settings", () => ({ launcherEnabled: true, pasteAvailable, appSort: "openCount", shortcuts: {} }));
  state.handlers.set("utility_take_launcher_page", () => ({ page: "snippets", startedMs: 0 }));
  state.handlers.set("utility_session_status", () => false);
});

describe("snippet names", () => {
  it("filters by name and proposes the snippet's name or the text on one line, cut to 64 characters", () => {
    const list = [
      { id: "a", name: "Home address" },
      { id: "b", name: "Signature" },
    ];
    expect(listedSnippets(list, "sig").map((s) => s.id)).toEqual(["b"]);
    expect(listedSnippets(list, "").map((s) => s.id)).toEqual(["a", "b"]);
    expect(listedSnippets(list, "xyz")).toEqual([]);
    expect(proposedSnippetName({ id: "a", text: "whatever" }, list)).toBe("Home address");
    expect(proposedSnippetName({ id: "n", text: "  first line\n\tsecond   line\nthird  " }, list)).toBe("first line second line third");
    expect(proposedSnippetName({ id: "n", text: "é".repeat(70) }, list)).toBe("é".repeat(64));
  });
});

describe("the snippets page", () => {
  it("lists the snippets, Enter pastes the selected one and the arrows wrap", async () => {
    await mount();
    expect(screen.getByRole("heading", { name: "Snippets" })).toBeInTheDocument();
    expect(screen.getByText("Saved on this Mac")).toBeInTheDocument();
    expect(rowTexts()).toEqual(["alpha", "Beta", "gamma"]);
    expect(within(screen.getAllByRole("option")[0]!).getByText("Paste")).toBeInTheDocument();
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    expect(selectedText()).toBe("gamma");
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    expect(selectedText()).toBe("alpha");
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(async () => {});
    expect(callsOf("utility_snippet_action")).toEqual([{ command: "utility_snippet_action", args: { id: "c1", action: "paste" } }]);
    fireEvent.click(screen.getByRole("button", { name: "Copy Beta" }));
    await act(async () => {});
    expect(callsOf("utility_snippet_action").at(-1)?.args).toEqual({ id: "c2", action: "copy" });
    expect(screen.getByText("Snippet copied")).toBeInTheDocument();
  });

  it("without paste access a row copies and has no extra copy button", async () => {
    pasteAvailable = false;
    await mount();
    await type("bet");
    expect(rowTexts()).toEqual(["Beta"]);
    expect(screen.queryByRole("button", { name: "Copy Beta" })).toBeNull();
    fireEvent.click(within(screen.getByRole("option")).getByText("Copy"));
    await act(async () => {});
    expect(callsOf("utility_snippet_action").at(-1)?.args).toEqual({ id: "c2", action: "copy" });
    await type("zzz");
    expect(screen.getByText("No matching snippets.")).toBeInTheDocument();
  });

  it("a failed use shows the core's sentence in the error bar", async () => {
    state.handlers.set("utility_snippet_action", () => Promise.reject("Snippet no longer exists."));
    await mount();
    fireEvent.click(within(screen.getAllByRole("option")[1]!).getByText("Beta"));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("Snippet no longer exists."));
  });

  it("deletes after the confirmation, then reloads the list", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Delete gamma" }));
    const dialog = screen.getByRole("dialog", { name: "Delete snippet" });
    expect(within(dialog).getByRole("heading", { name: "Delete snippet?" })).toBeInTheDocument();
    expect(dialog).toHaveTextContent("Remove “gamma” from your saved snippets on this Mac?");
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toHaveFocus();
    state.handlers.set("utility_snippet_action", () => {
      snippets = [
        { id: "c1", name: "alpha" },
        { id: "c2", name: "Beta" },
      ];
      return null;
    });
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete snippet" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(callsOf("utility_snippet_action").at(-1)?.args).toEqual({ id: "c3", action: "delete" });
    expect(screen.getByText("Snippet deleted")).toBeInTheDocument();
    await waitFor(() => expect(rowTexts()).toEqual(["alpha", "Beta"]));
  });

  it("a failed load shows its text with Retry, and an empty list says how to make one", async () => {
    state.handlers.set("utility_snippets", () => Promise.reject("Enable the Kova launcher to use snippets."));
    await mount();
    expect(screen.getByRole("alert")).toHaveTextContent("Enable the Kova launcher to use snippets.");
    snippets = [];
    state.handlers.set("utility_snippets", () => snippets);
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.getByText("Choose a text item in Clipboard History and select Save as Snippet.")).toBeInTheDocument());
  });

  it("reloads when the window gains focus", async () => {
    await mount();
    const before = callsOf("utility_snippets").length;
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(callsOf("utility_snippets").length).toBeGreaterThan(before);
  });
});

describe("snippets in the root search", () => {
  it("Enter on a found snippet copies it when pasting is not allowed, with the notice", async () => {
    pasteAvailable = false;
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    await mount();
    fireEvent.change(screen.getByRole("textbox", { name: "Search apps, settings and commands" }), { target: { value: "gamma" } });
    await act(async () => {});
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Search apps, settings and commands" }), { key: "Enter" });
    await act(async () => {});
    expect(callsOf("utility_snippet_action").at(-1)?.args).toEqual({ id: "c3", action: "copy" });
    expect(screen.getByText("Snippet copied")).toBeInTheDocument();
  });
});

describe("the save dialog", () => {
  it("cannot save a blank name, sends the trimmed one and shows a refusal in the dialog", async () => {
    const done = vi.fn();
    state.handlers.set("utility_save_snippet", () => Promise.reject("A different snippet already uses that name."));
    render(<SnippetDialog target={{ kind: "save", entry: { id: "c9" }, name: "first line" }} onClose={() => {}} onDone={done} />);
    const name = screen.getByRole("textbox", { name: "Snippet name" });
    expect(name).toHaveFocus();
    expect(name).toHaveValue("first line");
    fireEvent.change(name, { target: { value: "   " } });
    expect(screen.getByRole("button", { name: "Save snippet" })).toBeDisabled();
    fireEvent.change(name, { target: { value: "  Greeting " } });
    fireEvent.click(screen.getByRole("button", { name: "Save snippet" }));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("A different snippet already uses that name."));
    expect(callsOf("utility_save_snippet")[0]?.args).toEqual({ id: "c9", name: "Greeting" });
    expect(done).not.toHaveBeenCalled();
    state.handlers.set("utility_save_snippet", () => null);
    fireEvent.click(screen.getByRole("button", { name: "Save snippet" }));
    await waitFor(() => expect(done).toHaveBeenCalledWith("Snippet saved"));
  });
});
