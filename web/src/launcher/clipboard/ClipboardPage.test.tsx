import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "../UtilityApp";
import { callsOf, fakeCore, resetFakeCore } from "../../test/fakeCore";
import type { ClipboardEntry } from "./clipboardText";
import { ClipboardGuide } from "./ClipboardGuide";
import { defaultSettings } from "../types";

const { state } = fakeCore;
const emit = (event: string) => act(() => state.listeners.get(event)?.forEach((listener) => listener({ event, id: 1, payload: undefined })));

function entry(id: string, fields: Partial<ClipboardEntry> = {}): ClipboardEntry {
  return { id, kind: "text", text: id, byteSize: id.length, createdAt: 1_700_000_000_000, lastCopiedAt: 1_700_000_000_000, pinned: false, source: "Terminal", ...fields };
}

let rows: ClipboardEntry[];
let settings: Record<string, unknown>;

const field = () => screen.getByRole("textbox", { name: "Search Clipboard History" });
const rowTexts = () => within(screen.getByRole("list", { name: "Clipboard items" })).queryAllByRole("listitem").map((row) => row.querySelector(".clipboard-row-text")!.textContent);
const selectedText = () => document.querySelector(".clipboard-row.is-selected .clipboard-row-text")?.textContent;
const lastList = () => callsOf("utility_clipboard_list").at(-1)!.args;

async function mount() {
  render(<UtilityApp mode="launcher" />);
  await waitFor(() => expect(callsOf("utility_clipboard_list").length).toBeGreaterThan(0));
  await act(async () => {});
}

beforeEach(() => {
  resetFakeCore();
  window.history.replaceState(null, "", "/index.html?surface=launcher&pane=clipboard");
  rows = [entry("alpha", { pinned: true }), entry("beta"), entry("shot", { kind: "image", text: null, imagePath: "/tmp/shot.png", thumbnailPath: "/tmp/shot-thumb.png", width: 640, height: 480 })];
  settings = { launcherEnabled: true, pasteAvailable: true, capturePaused: false, clipboardSetupPrompted: true, retentionDays: 30, maxBytes: 2_147_483_648, clipboardStoragePath: "/home/ann/.local/share/kova/utilities", shortcuts: {} };
  for (const command of ["launcher_apps", "launcher_commands", "utility_links_list", "utility_snippets", "launcher_system_settings"]) state.handlers.set(command, () => []);
  state.handlers.set("launcher_learning", () => ({ items: [], undo: null }));
  state.handlers.set("utility_session_status", () => false);
  state.handlers.set("utility_window_state", () => ({ fullscreen: false, maximized: false, zoom: 100 }));
  state.handlers.set("utility_take_launcher_page", () => ({ page: "clipboard", startedMs: 0 }));
  state.handlers.set("utility_settings", () => settings);
  state.handlers.set("utility_update_settings", (args) => {
    settings = { ...settings, ...(args.input as object) };
    return settings;
  });
  state.handlers.set("utility_clipboard_list", (args) => {
    const input = args.input as { query: string; kind: string };
    return rows.filter((row) => (input.kind === "all" || row.kind === input.kind) && (row.text ?? "").includes(input.query));
  });
  state.handlers.set("utility_clipboard_action", () => null);
});

describe("list and filters", () => {
  it("lists text and image rows with their labels, pinned first as the core orders them", async () => {
    await mount();
    expect(rowTexts()).toEqual(["alpha", "beta", "Image · 640 × 480"]);
    expect(screen.getAllByText("Pinned")).toHaveLength(1);
    expect(screen.getByText("30 days · 2 GiB cap")).toBeInTheDocument();
    expect(screen.getByRole("list", { name: "Clipboard items" }).querySelector("img")!.getAttribute("src")).toContain("shot-thumb.png");
  });

  it("asks per keystroke and per type, and shows only the latest answer", async () => {
    await mount();
    const answers: ((value: unknown) => void)[] = [];
    state.handlers.set("utility_clipboard_list", () => new Promise((resolve) => answers.push(resolve)));
    fireEvent.change(field(), { target: { value: "b" } });
    fireEvent.change(field(), { target: { value: "be" } });
    expect(callsOf("utility_clipboard_list").slice(-2).map((call) => (call.args.input as { query: string }).query)).toEqual(["b", "be"]);
    await act(async () => answers[1]!([entry("beta")]));
    await act(async () => answers[0]!([entry("bravo"), entry("beta")]));
    expect(rowTexts()).toEqual(["beta"]);

    state.handlers.set("utility_clipboard_list", () => [rows[2]]);
    fireEvent.click(screen.getByRole("combobox", { name: "Clipboard type" }));
    fireEvent.click(within(screen.getByRole("listbox", { name: "Clipboard type" })).getByRole("option", { name: "Images" }));
    await act(async () => {});
    expect(lastList()).toEqual({ input: { query: "be", kind: "image", limit: 100 } });
    expect(rowTexts()).toEqual(["Image · 640 × 480"]);
  });

  it("keeps the rows when a load fails and reloads on the change event", async () => {
    await mount();
    state.handlers.set("utility_clipboard_list", () => Promise.reject("Clipboard store is busy"));
    emit("utility-clipboard-changed");
    await act(async () => {});
    expect(rowTexts()).toEqual(["alpha", "beta", "Image · 640 × 480"]);
    state.handlers.set("utility_clipboard_list", () => [entry("gamma")]);
    emit("utility-clipboard-changed");
    await act(async () => {});
    expect(rowTexts()).toEqual(["gamma"]);
  });

  it.each([
    ["with a query", "zzz", {}, "No clipboard matches."],
    ["with capture off", "", { capturePaused: true }, "Capture is paused."],
    ["with capture on", "", {}, "Copy text or an image to start your history."],
  ])("says why the list is empty %s", async (_case, query, change, sentence) => {
    rows = query ? rows : [];
    settings = { ...settings, ...change };
    await mount();
    if (query) {
      fireEvent.change(field(), { target: { value: query } });
      await act(async () => {});
    }
    expect(screen.getByText(sentence)).toBeInTheDocument();
  });
});

describe("performance markers", () => {
  it.each([
    ["with rows", true, "ready"],
    ["empty", false, "empty"],
  ])("the page marks itself usable %s, and its toolbar and list are anchors", async (_, withRows, marker) => {
    if (!withRows) rows = [];
    await mount();
    const main = screen.getByRole("main");
    await waitFor(() => expect(main).toHaveAttribute("data-perf-usable", marker));
    expect(main).toHaveAttribute("data-perf-state", marker);
    expect(main).toHaveAttribute("data-perf-flow", "clipboard");
    expect(document.querySelector(".clipboard-toolbar")).toHaveAttribute("data-perf-anchor");
    expect(screen.getByRole("list", { name: "Clipboard items" })).toHaveAttribute("data-perf-anchor");
  });
});

describe("performance samples", () => {
  it("a trace that begins with the empty query's list loaded is warm", async () => {
    const emit = (event: string) => act(() => state.listeners.get(event)?.forEach((listener) => listener({ event, id: 1, payload: undefined })));
    const sampled = vi.spyOn(Math, "random").mockReturnValue(0);
    try {
      await mount();
      emit("utility-hidden");
      await waitFor(() => expect(callsOf("utility_native_performance")).toHaveLength(1));
      expect(callsOf("utility_native_performance")[0]!.args).toMatchObject({ sample: { flow: "clipboard", warm: false } });

      emit("utility-open");
      await act(async () => {});
      emit("utility-hidden");
      await waitFor(() => expect(callsOf("utility_native_performance")).toHaveLength(2));
      expect(callsOf("utility_native_performance")[1]!.args).toMatchObject({ sample: { flow: "clipboard", warm: true } });

      // A list loaded for another query does not count.
      emit("utility-open");
      await act(async () => {});
      fireEvent.change(field(), { target: { value: "alp" } });
      await waitFor(() => expect(lastList()).toMatchObject({ input: { query: "alp" } }));
      await act(async () => {});
      emit("utility-hidden");
      emit("utility-open");
      await act(async () => {});
      emit("utility-hidden");
      await waitFor(() => expect(callsOf("utility_native_performance")).toHaveLength(4));
      expect(callsOf("utility_native_performance")[3]!.args).toMatchObject({ sample: { flow: "clipboard", warm: false } });
    } finally {
      sampled.mockRestore();
    }
  });
});

describe("keyboard", () => {
  it("moves with wrap-around and Enter pastes the selected row", async () => {
    await mount();
    expect(selectedText()).toBe("alpha");
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    expect(selectedText()).toBe("Image · 640 × 480");
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    expect(selectedText()).toBe("beta");
    await act(async () => fireEvent.keyDown(field(), { key: "Enter" }));
    expect(callsOf("utility_clipboard_action").at(-1)!.args).toEqual({ input: { id: "beta", action: "paste", pinned: true } });
  });

  it("Enter without paste access opens the guide instead of pasting", async () => {
    settings = { ...settings, pasteAvailable: false };
    await mount();
    await act(async () => fireEvent.keyDown(field(), { key: "Enter" }));
    expect(callsOf("utility_clipboard_action")).toEqual([]);
    expect(screen.getByRole("dialog", { name: "Clipboard history & paste" })).toBeInTheDocument();
  });
});

describe("actions", () => {
  it("copies, pins with the opposite state and unpins, each with its notice", async () => {
    await mount();
    const preview = screen.getByRole("complementary", { name: "Preview" });
    await act(async () => fireEvent.click(within(preview).getByRole("button", { name: "Copy" })));
    expect(callsOf("utility_clipboard_action").at(-1)!.args).toEqual({ input: { id: "alpha", action: "copy", pinned: false } });
    expect(screen.getByText("Copied", { selector: ".utility-footer-text" })).toBeInTheDocument();

    fireEvent.contextMenu(screen.getByText("beta"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Pin" })));
    expect(callsOf("utility_clipboard_action").at(-1)!.args).toEqual({ input: { id: "beta", action: "pin", pinned: true } });
    expect(screen.getByText("Pinned", { selector: ".utility-footer-text" })).toBeInTheDocument();
    expect(screen.queryByRole("dialog", { name: "Actions" })).toBeNull();

    fireEvent.contextMenu(screen.getByText("alpha"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Unpin" })));
    expect(screen.getByText("Unpinned")).toBeInTheDocument();
  });

  it("deletes after confirmation; a failure keeps the dialog and shows the error", async () => {
    await mount();
    fireEvent.contextMenu(screen.getByText("beta"));
    fireEvent.click(screen.getByRole("button", { name: "Delete…" }));
    const dialog = screen.getByRole("alertdialog", { name: "Delete clipboard item" });
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toHaveFocus();
    state.handlers.set("utility_clipboard_action", () => Promise.reject("Clipboard entry unavailable"));
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Delete" })));
    expect(screen.getByRole("alert")).toHaveTextContent("Clipboard entry unavailable");
    expect(screen.getByRole("alertdialog")).toBeInTheDocument();
    state.handlers.set("utility_clipboard_action", () => null);
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Delete" })));
    expect(callsOf("utility_clipboard_action").at(-1)!.args).toEqual({ input: { id: "beta", action: "delete", pinned: true } });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByText("Deleted")).toBeInTheDocument();
  });

  it("saves a text entry as a snippet under the proposed name", async () => {
    state.handlers.set("utility_save_snippet", () => null);
    await mount();
    fireEvent.contextMenu(screen.getByText("beta"));
    fireEvent.click(screen.getByRole("button", { name: "Save as Snippet…" }));
    const dialog = screen.getByRole("dialog", { name: "Save as Snippet" });
    expect(within(dialog).getByRole("textbox")).toHaveValue("beta");
    await act(async () => fireEvent.keyDown(within(dialog).getByRole("textbox"), { key: "Enter" }));
    expect(callsOf("utility_save_snippet").at(-1)!.args).toEqual({ id: "beta", name: "beta" });
    expect(screen.queryByRole("dialog", { name: "Save as Snippet" })).toBeNull();
    expect(screen.getByText("Snippet saved")).toBeInTheDocument();
  });

  it("saving the same entry again proposes its snippet's current name, and a save reaches the root search at once", async () => {
    let snippets: { id: string; name: string }[] = [];
    state.handlers.set("utility_snippets", () => snippets);
    state.handlers.set("utility_save_snippet", (args) => {
      const { id, name } = args as { id: string; name: string };
      snippets = [...snippets.filter((snippet) => snippet.id !== id), { id, name }];
      return null;
    });
    await mount();
    fireEvent.contextMenu(within(screen.getByRole("list", { name: "Clipboard items" })).getByText("beta"));
    fireEvent.click(screen.getByRole("button", { name: "Save as Snippet…" }));
    let dialog = screen.getByRole("dialog", { name: "Save as Snippet" });
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: "Greek letter" } });
    await act(async () => fireEvent.keyDown(within(dialog).getByRole("textbox"), { key: "Enter" }));
    expect(callsOf("utility_save_snippet").at(-1)!.args).toEqual({ id: "beta", name: "Greek letter" });

    fireEvent.contextMenu(within(screen.getByRole("list", { name: "Clipboard items" })).getByText("beta"));
    fireEvent.click(screen.getByRole("button", { name: "Save as Snippet…" }));
    dialog = screen.getByRole("dialog", { name: "Save as Snippet" });
    expect(within(dialog).getByRole("textbox")).toHaveValue("Greek letter");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));

    // The Snippets page was never visited: the root search lists the new snippet all the same.
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    emit("utility-open");
    await act(async () => {});
    fireEvent.change(screen.getByRole("textbox", { name: "Search apps, settings and commands" }), { target: { value: "greek" } });
    await act(async () => {});
    expect(within(screen.getByRole("listbox", { name: "Results" })).getByText("Greek letter")).toBeInTheDocument();
  });

  it("reads the snippets again on every window focus while the page shows", async () => {
    await mount();
    const loads = callsOf("utility_snippets").length;
    expect(loads).toBeGreaterThan(0);
    await act(async () => window.dispatchEvent(new Event("focus")));
    expect(callsOf("utility_snippets").length).toBe(loads + 1);
  });

  it("clears the history after confirmation", async () => {
    state.handlers.set("utility_clipboard_clear", () => {
      rows = [];
      return null;
    });
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Clear…" }));
    const dialog = screen.getByRole("alertdialog", { name: "Clear clipboard history" });
    expect(dialog).toHaveTextContent("Your snippets are kept separately.");
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Clear history" })));
    expect(callsOf("utility_clipboard_clear")).toHaveLength(1);
    expect(screen.getByText("History cleared")).toBeInTheDocument();
    expect(rowTexts()).toEqual([]);
  });

  it("a 20,000-character text shows the preview note and cannot be attached", async () => {
    const long = "x".repeat(20_000);
    rows = [entry("long", { text: long.slice(0, 8192), byteSize: 20_000 })];
    state.handlers.set("utility_clipboard_get", () => entry("long", { text: long, byteSize: 20_000 }));
    await mount();
    expect(screen.getByText("Preview limited to 8 KiB. Copy and paste use the full item.")).toBeInTheDocument();
    expect(screen.getByText("20 KB")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Attach to AI" })));
    expect(screen.getByRole("alert")).toHaveTextContent(/^This clipboard text is too long to attach within the 12,000-character message limit/);
    expect(document.querySelector(".utility-page-clipboard")).not.toBeNull();
  });

  it("Pause capture saves capturePaused and the notice above the toolbar offers the guide", async () => {
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Pause capture" })));
    expect(callsOf("utility_update_settings").at(-1)!.args).toEqual({ input: { capturePaused: true } });
    expect(screen.getByRole("heading", { name: "Clipboard history is off" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Pause capture" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Enable capture" }));
    expect(screen.getByRole("dialog", { name: "Clipboard history & paste" })).toBeInTheDocument();
  });

  it("shows the store and reveals it", async () => {
    state.handlers.set("utility_reveal_clipboard_storage", () => null);
    await mount();
    expect(screen.getByText("/home/ann/.local/share/kova/utilities")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Show in Finder ↗" }));
    expect(callsOf("utility_reveal_clipboard_storage")).toHaveLength(1);
  });
});

describe("the clipboard guide", () => {
  const guide = () => screen.getByRole("dialog", { name: "Clipboard history & paste" });

  it("opens once on the first visit with capture off, marking the prompt shown", async () => {
    settings = { ...settings, capturePaused: true, clipboardSetupPrompted: false };
    await mount();
    await waitFor(() => expect(guide()).toBeInTheDocument());
    expect(callsOf("utility_update_settings")[0]!.args).toEqual({ input: { clipboardSetupPrompted: true } });
    expect(within(guide()).getByRole("button", { name: "Not now" })).toHaveFocus();
    fireEvent.click(within(guide()).getByRole("button", { name: "Not now" }));
    settings = { ...settings, clipboardSetupPrompted: false };
    emit("utility-settings-changed");
    await act(async () => {});
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    [{ pasteAvailable: true, capturePaused: false }, ["Not now", "Done"], "Allowed"],
    [{ pasteAvailable: true, capturePaused: true }, ["Not now", "Start clipboard capture"], "Allowed"],
    [{ pasteAvailable: false, capturePaused: false }, ["Not now", "Enable paste in macOS"], "Needs macOS approval"],
    [{ pasteAvailable: false, capturePaused: true }, ["Not now", "Capture only", "Enable clipboard & paste"], "Needs macOS approval"],
  ])("with %o offers %o", async (change, buttons, pasteState) => {
    const save = vi.fn(async () => {});
    const onClose = vi.fn();
    render(<ClipboardGuide settings={{ ...defaultSettings, ...change }} known save={save} markPrompted={() => {}} onClose={onClose} />);
    await act(async () => {});
    expect(within(guide()).getAllByRole("button").map((button) => button.textContent)).toEqual(buttons);
    expect(within(guide()).getByText(pasteState)).toBeInTheDocument();
    expect(guide()).toHaveTextContent("History stays on this Mac for 30 days, up to 2 GiB.");
    if (buttons.includes("Done")) {
      // Nothing to switch on: Done only closes.
      await act(async () => fireEvent.click(within(guide()).getByRole("button", { name: "Done" })));
      expect(save).toHaveBeenCalledExactlyOnceWith({ clipboardSetupPrompted: true });
      expect(callsOf("utility_request_paste_access")).toEqual([]);
      expect(onClose).toHaveBeenCalled();
    }
  });

  it("continuing turns capture on, asks for paste access, and a refusal stays in the guide", async () => {
    settings = { ...settings, pasteAvailable: false, capturePaused: true, clipboardSetupPrompted: false };
    state.handlers.set("utility_request_paste_access", () =>
      Promise.reject("Enable Kova in System Settings → Privacy & Security → Accessibility to paste into other apps. Copy remains available."),
    );
    await mount();
    await waitFor(() => expect(guide()).toBeInTheDocument());
    await act(async () => fireEvent.click(within(guide()).getByRole("button", { name: "Enable clipboard & paste" })));
    expect(callsOf("utility_update_settings").at(-1)!.args).toEqual({ input: { capturePaused: false } });
    expect(callsOf("utility_request_paste_access")).toHaveLength(1);
    expect(within(guide()).getByRole("alert")).toHaveTextContent(/^Enable Kova in System Settings/);
    expect(within(guide()).getByText("On")).toBeInTheDocument();
  });

  it("Capture only turns capture on without asking for paste access and closes", async () => {
    settings = { ...settings, pasteAvailable: false, capturePaused: true, clipboardSetupPrompted: false };
    await mount();
    await waitFor(() => expect(guide()).toBeInTheDocument());
    await act(async () => fireEvent.click(within(guide()).getByRole("button", { name: "Capture only" })));
    expect(callsOf("utility_request_paste_access")).toEqual([]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("attach to AI", () => {
  it("hands the full text entry to the chat and shows the chat page", async () => {
    state.handlers.set("utility_clipboard_get", () => entry("beta", { text: "beta, the whole text" }));
    state.handlers.set("utility_accounts", () => []);
    state.handlers.set("utility_chat_list", () => ({ conversations: [] }));
    await mount();
    fireEvent.click(screen.getByText("beta"), { button: 0 });
    // A click pastes; the preview's button attaches.
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Attach to AI" })));
    expect(callsOf("utility_clipboard_get").at(-1)!.args).toEqual({ input: { id: "beta" } });
    expect(document.querySelector(".utility-page-chat")).not.toBeNull();
    expect(screen.getByRole("button", { name: "Clipboard text ×" })).toBeInTheDocument();
  });
});
