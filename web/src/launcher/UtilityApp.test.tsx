import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./core", async () => (await import("../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "./UtilityApp";
import { answerLauncherOnChat, callsOf, fakeCore as core, resetFakeCore } from "../test/fakeCore";

const { state } = core;
const emit = (event: string) => act(() => state.listeners.get(event)?.forEach((listener) => listener({ event, id: 1, payload: undefined })));
const missing = (name: string) => () => Promise.reject(`${name} is not available yet.`);
const field = () => screen.getByRole("textbox", { name: "Search apps, settings and commands" });
const rowNames = () => within(screen.getByRole("listbox", { name: "Results" })).queryAllByRole("option").map((row) => row.querySelector(".utility-row-name")!.textContent);
const sidebar = () => screen.getByRole("navigation", { name: "Launcher features" });
const currentPane = () => within(sidebar()).getAllByRole("button").find((button) => button.getAttribute("aria-current") === "page")?.getAttribute("aria-label");

function app(id: string, name: string, uses = 0) {
  return { id, name, aliases: [], learnedAliases: [], path: `/usr/share/applications/${id}.desktop`, uses };
}

async function type(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await act(async () => {});
}

async function mount() {
  render(<UtilityApp mode="launcher" />);
  await waitFor(() => expect(callsOf("utility_take_launcher_page").length).toBeGreaterThan(0));
  await act(async () => {});
}

beforeEach(() => {
  resetFakeCore();
  window.history.replaceState(null, "", "/index.html?surface=launcher&pane=root&titlebar=overlay");
  state.handlers.set("launcher_apps", () => [app("safari", "Safari", 3), app("slack", "Slack", 9), app("terminal", "Terminal", 1)]);
  state.handlers.set("launcher_commands", () => []);
  state.handlers.set("utility_links_list", () => []);
  state.handlers.set("utility_snippets", () => []);
  state.handlers.set("launcher_system_settings", () => []);
  state.handlers.set("launcher_learning", () => ({ items: [], undo: null }));
  state.handlers.set("launcher_caffeinate", () => null);
  state.handlers.set("utility_session_status", () => false);
  state.handlers.set("utility_window_state", () => ({ fullscreen: false, maximized: false, zoom: 100 }));
  // The clipboard guide was seen before: it would open on the first visit to the clipboard page.
  state.handlers.set("utility_settings", () => ({ launcherEnabled: true, pasteAvailable: false, clipboardSetupPrompted: true, appSort: "openCount", shortcuts: {} }));
});

describe("openings", () => {
  it("shows the page the core asked for, and nothing changes when it was already taken", async () => {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "clipboard", startedMs: Date.now() }));
    await mount();
    expect(currentPane()).toBe("Clipboard");
    state.handlers.set("utility_take_launcher_page", () => null);
    emit("utility-open");
    await act(async () => {});
    expect(currentPane()).toBe("Clipboard");
  });

  it("opens the calculator on root with its hint, and the same page again re-checks AI and reloads apps", async () => {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "calculator", startedMs: 0 }));
    await mount();
    expect(currentPane()).toBe("Apps");
    expect(screen.getByText("Try 20% of 150, or 10 km to miles")).toBeInTheDocument();
    const checks = callsOf("utility_session_status").length;
    const loads = callsOf("launcher_apps").length;
    emit("utility-open");
    await act(async () => {});
    expect(callsOf("utility_session_status").length).toBe(checks + 1);
    expect(callsOf("launcher_apps").length).toBe(loads + 1);
    // An opening records no tool use.
    expect(callsOf("launcher_record_command")).toEqual([]);
  });

  it("clears the last search on opening but keeps what was typed while the page was asked for", async () => {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    await mount();
    await type("old search");
    let answer: (page: unknown) => void = () => {};
    state.handlers.set("utility_take_launcher_page", () => new Promise((resolve) => (answer = resolve)));
    emit("utility-open");
    await type("old searchsa");
    await act(async () => answer({ page: "root", startedMs: 0 }));
    expect(field()).toHaveValue("sa");

    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    emit("utility-open");
    await act(async () => {});
    expect(field()).toHaveValue("");

    // Shown again: the first letters can arrive before the view hears of the opening.
    await type("left");
    emit("utility-hidden");
    await type("leftz");
    emit("utility-open");
    await act(async () => {});
    expect(field()).toHaveValue("z");
  });

  it("drops the last search at once on opening, so a key typed before the view draws again does not bring it back", async () => {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    await mount();
    await type("old");
    emit("utility-hidden");
    let answer: (page: unknown) => void = () => {};
    state.handlers.set("utility_take_launcher_page", () => new Promise((resolve) => (answer = resolve)));
    emit("utility-open");
    await type("oldZ");
    // The page arrives outside any event; the next key comes before the
    // view's next paint and reads the field as it then is.
    answer({ page: "root", startedMs: 0 });
    for (let turn = 0; turn < 20; turn += 1) await Promise.resolve();
    fireEvent.change(field(), { target: { value: `${(field() as HTMLInputElement).value}e` } });
    await act(async () => {});
    expect(field()).toHaveValue("Ze");
  });

  it("keeps the action panel opened before the view heard of the opening, and closes it with the window", async () => {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    await mount();
    fireEvent.keyDown(document.body, { key: "k", code: "KeyK", ctrlKey: true });
    emit("utility-hidden");
    await act(async () => {});
    expect(screen.queryByRole("dialog", { name: "Actions" })).toBeNull();
    // Shown again: Ctrl+K comes before the opening reaches the view.
    fireEvent.keyDown(document.body, { key: "k", code: "KeyK", ctrlKey: true });
    emit("utility-open");
    await act(async () => {});
    expect(screen.getByRole("dialog", { name: "Actions" })).toBeInTheDocument();
    // An opening while shown (another page's chord) still closes it.
    emit("utility-open");
    await act(async () => {});
    expect(screen.queryByRole("dialog", { name: "Actions" })).toBeNull();
  });

  it("puts keys typed before the search field has the focus into the search, in order", async () => {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    await mount();
    await type("old");
    emit("utility-hidden");
    field().blur();
    let answer: (page: unknown) => void = () => {};
    state.handlers.set("utility_take_launcher_page", () => new Promise((resolve) => (answer = resolve)));
    await act(async () => void fireEvent.keyDown(document.body, { key: "Z", code: "KeyZ", shiftKey: true }));
    expect(field()).toHaveFocus();
    expect(field()).toHaveValue("oldZ");
    // The keys after it reach the field itself.
    await type("oldZeb");
    emit("utility-open");
    await act(async () => answer({ page: "root", startedMs: 0 }));
    expect(field()).toHaveValue("Zeb");
    // Chords and named keys are not typing.
    field().blur();
    await act(async () => {
      fireEvent.keyDown(document.body, { key: "a", code: "KeyA", ctrlKey: true });
      fireEvent.keyDown(document.body, { key: "Enter", code: "Enter" });
    });
    expect(field()).toHaveValue("Zeb");
  });

  it("keeps what was typed before the view heard of its first opening", async () => {
    // The view loads with its window hidden: nothing is asked for yet.
    state.handlers.set("utility_take_launcher_page", () => null);
    await mount();
    // The chord shows the window and its first letter arrives before the opening does.
    await type("z");
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    emit("utility-open");
    await act(async () => {});
    expect(field()).toHaveValue("z");
    await type("ze");
    emit("utility-open");
    await act(async () => {});
    // A second opening while shown starts afresh.
    expect(field()).toHaveValue("");
  });

  it("keeps mail search on the opening after the mail page sent the user to the mailbox settings", async () => {
    state.handlers.set("launcher_mail", () => ({ checkedAt: Date.now(), mailboxes: [], messages: [], mailboxSettings: { workspaceId: "w1", reconnect: [] } }));
    await mount();
    await type("mail ");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Connect Gmail" })));
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    emit("utility-open");
    await act(async () => {});
    expect(screen.getByRole("region", { name: "Personal mail search" })).toBeInTheDocument();
    // Only once: the next opening goes to root again.
    emit("utility-open");
    await act(async () => {});
    expect(currentPane()).toBe("Apps");
  });

  it("hides on Escape even with text in the field, and ends there", async () => {
    await mount();
    await type("saf");
    fireEvent.keyDown(field(), { key: "Escape" });
    await act(async () => {});
    expect(callsOf("utility_hide")).toHaveLength(1);
  });
});

describe("moving between pages", () => {
  it("records a tool's use with a forced reload, clears the query and returns on Backspace", async () => {
    await mount();
    await type("x");
    const loads = callsOf("launcher_apps").length;
    fireEvent.click(within(sidebar()).getByRole("button", { name: "Quicklinks" }));
    await act(async () => {});
    expect(callsOf("launcher_record_command").at(-1)!.args).toEqual({ input: { id: "links" } });
    expect(callsOf("launcher_apps").length).toBe(loads + 1);
    expect(screen.getByRole("textbox")).toHaveValue("");
    // Backspace edits the page's search field; on a page without one it returns to Apps.
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "Backspace" });
    expect(currentPane()).toBe("Quicklinks");
    // On Textbox, Backspace in its empty text area returns to Apps.
    fireEvent.click(within(sidebar()).getByRole("button", { name: "Textbox" }));
    fireEvent.keyDown(await screen.findByRole("textbox", { name: "Write anything" }), { key: "Backspace" });
    expect(currentPane()).toBe("Apps");
  });

  it("switches panes by their chords, but not while the action panel is open", async () => {
    await mount();
    fireEvent.keyDown(field(), { key: "c", code: "KeyC", altKey: true });
    expect(currentPane()).toBe("Clipboard");
    fireEvent.keyDown(document.body, { key: "k", code: "KeyK", ctrlKey: true });
    expect(screen.getByRole("dialog", { name: "Actions" })).toBeInTheDocument();
    fireEvent.keyDown(document.body, { key: "a", code: "KeyA", altKey: true });
    expect(currentPane()).toBe("Clipboard");
    fireEvent.click(screen.getByRole("button", { name: "Close actions" }));
    expect(screen.queryByRole("dialog", { name: "Actions" })).toBeNull();
  });
});

describe("going to the settings", () => {
  it("a second click on the pane returns to the overview, and ⌨ there opens the shortcuts section", async () => {
    await mount();
    fireEvent.click(within(sidebar()).getByRole("button", { name: "Launcher settings" }));
    await act(async () => {});
    fireEvent.click(screen.getByText("Learned shortcuts"));
    expect(screen.getByRole("button", { name: "Back to launcher settings" })).toBeInTheDocument();
    fireEvent.click(within(sidebar()).getByRole("button", { name: "Launcher settings" }));
    await act(async () => {});
    expect(screen.queryByRole("button", { name: "Back to launcher settings" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Keyboard shortcuts" }));
    await act(async () => {});
    expect(screen.queryByRole("dialog", { name: "Keyboard shortcuts" })).toBeNull();
    expect(document.querySelector(".launcher-settings-title")).toHaveTextContent("Keyboard shortcuts");
  });
});

describe("the screenshot page", () => {
  it("Screenshot settings… opens the settings at their screenshot section", async () => {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "screenshot", startedMs: 0 }));
    state.handlers.set("capture_status", () => ({
      ...{ screenRecordingAllowed: true, editing: false, retryEdit: false, editingName: null, canAnnotate: false, canRetry: false },
      ...{ shortcut: "", notice: "", error: "", folder: "/home/ann/Pictures/Kova Captures", destination: { kind: "local" }, stage: null, latest: null, location: null },
    }));
    await mount();
    fireEvent.click(await screen.findByRole("button", { name: "Screenshot settings…" }));
    await act(async () => {});
    expect(currentPane()).toBe("Launcher settings");
    expect(document.querySelector(".launcher-settings-title")).toHaveTextContent("Screenshot settings");
  });
});

describe("on the chat page", () => {
  async function mountOnChat() {
    answerLauncherOnChat([{ id: "acct", email: "ann@example.com", model: "fast", modelLabel: "Fast model", models: [] }]);
    state.handlers.set("utility_chat_stream", () => new Promise(() => {}));
    render(<UtilityApp mode="launcher" />);
    await waitFor(() => expect(callsOf("utility_accounts").length).toBeGreaterThan(0));
    await act(async () => {});
  }

  it("Escape first closes the history, then hides the launcher", async () => {
    await mountOnChat();
    fireEvent.click(await screen.findByRole("button", { name: "History" }));
    expect(screen.getByRole("button", { name: "History" })).toHaveAttribute("aria-pressed", "true");
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.getByRole("button", { name: "History" })).toHaveAttribute("aria-pressed", "false");
    expect(callsOf("utility_hide")).toHaveLength(0);
    fireEvent.keyDown(document.body, { key: "Escape" });
    await act(async () => {});
    expect(callsOf("utility_hide")).toHaveLength(1);
  });

  it("while a reply runs the settings pane is disabled and its chord refused", async () => {
    await mountOnChat();
    const composer = screen.getByRole("textbox", { name: "Chat message" });
    fireEvent.change(composer, { target: { value: "What changed?" } });
    fireEvent.keyDown(composer, { key: "Enter" });
    await act(async () => {});
    expect(callsOf("utility_chat_stream")).toHaveLength(1);
    expect(within(sidebar()).getByRole("button", { name: "Launcher settings" })).toBeDisabled();
    fireEvent.keyDown(document.body, { key: "s", code: "KeyS", altKey: true });
    expect(currentPane()).toBe("AI");
  });
});

describe("the keyboard-shortcuts dialog", () => {
  it.each([
    ["root", "Inside the launcher", "Record textbox", { key: "x", code: "KeyX", altKey: true }, { "pane.textbox": "Alt+X" }],
    ["draw", "Draw & annotation", "Record rectangle tool", { key: "g", code: "KeyG" }, { "annotate.rectangle": "G" }],
  ])("opens from ⌨ on %s at the group %s, saves a change and closes on Escape", async (pane, group, recorder, press, saved) => {
    window.history.replaceState(null, "", `/index.html?surface=launcher&pane=${pane}&titlebar=overlay`);
    state.handlers.set("utility_take_launcher_page", () => ({ page: pane }));
    state.handlers.set("utility_update_settings", (args) => ({ shortcuts: (args.input as { shortcuts: object }).shortcuts }));
    await mount();
    const opener = screen.getByRole("button", { name: "Keyboard shortcuts" });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Keyboard shortcuts" });
    expect(within(dialog).getByRole("button", { name: group })).toHaveAttribute("aria-pressed", "true");
    await act(async () => void fireEvent.click(within(dialog).getByRole("button", { name: recorder })));
    await act(async () => void fireEvent.keyDown(window, press));
    await waitFor(() => expect(callsOf("utility_update_settings")).toHaveLength(1));
    expect(callsOf("utility_update_settings")[0]?.args).toEqual({ input: { shortcuts: saved } });
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Keyboard shortcuts" })).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
  it("stays on the group the user switched to while the launcher renders again", async () => {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root" }));
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Keyboard shortcuts" }));
    const dialog = screen.getByRole("dialog", { name: "Keyboard shortcuts" });
    fireEvent.click(within(dialog).getByRole("button", { name: "From anywhere" }));
    // A settings change makes the launcher render again, dialog and all.
    emit("utility-settings-changed");
    await waitFor(() => expect(callsOf("utility_settings").length).toBeGreaterThan(1));
    await act(async () => {});
    expect(within(dialog).getByRole("button", { name: "From anywhere" })).toHaveAttribute("aria-pressed", "true");
    expect(within(dialog).getByRole("button", { name: "Record open calculator" })).toBeInTheDocument();
  });
});

describe("the chat window", () => {
  it("opens the action panel from its footer and comes back to the chat from another page", async () => {
    window.history.replaceState(null, "", "/index.html?surface=chat");
    render(<UtilityApp mode="chat" />);
    await act(async () => {});
    const actions = within(screen.getByRole("contentinfo")).getByRole("button", { name: /^Actions/ });
    expect(actions).toHaveTextContent("Actions Ctrl+K");
    fireEvent.click(actions);
    fireEvent.click(within(screen.getByRole("dialog", { name: "Actions" })).getByRole("button", { name: "Clipboard History" }));
    expect(screen.getByText("Clipboard History", { selector: ".utility-back-title" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.queryByRole("button", { name: "Back" })).toBeNull();
  });
});

describe("the sidebar", () => {
  it.each([
    [{}, "Apps", "A", "Alt+A", "Apps (Alt+A)"],
    [{ "pane.root": "Alt+Z" }, "Apps", null, "Alt+Z", "Apps (Alt+Z)"],
    [{ "pane.root": "" }, "Apps", null, null, "Apps"],
    [{}, "Screenshot", "h", "Alt+H", "Screenshot (Alt+H)"],
  ])("with %j shows %s with its key", async (shortcuts, name, underlined, badge, title) => {
    state.handlers.set("utility_settings", () => ({ shortcuts }));
    await mount();
    const button = within(sidebar()).getByRole("button", { name });
    expect(button.querySelector("u")?.textContent ?? null).toBe(underlined);
    expect(button.querySelector("kbd")?.textContent ?? null).toBe(badge);
    expect(button).toHaveAttribute("title", title);
  });
});

describe("root search", () => {
  it("ranks as typed and opens the chosen app", async () => {
    await mount();
    await type("s");
    expect(rowNames().slice(0, 2)).toEqual(["Slack", "Safari"]);
    await type("saf");
    expect(rowNames()[0]).toBe("Safari");
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(async () => {});
    expect(callsOf("launcher_open").at(-1)!.args).toEqual({ input: { path: "/usr/share/applications/safari.desktop" } });
  });

  it("teaches a typo with the launch", async () => {
    await mount();
    await type("trmnl");
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(async () => {});
    expect(callsOf("launcher_open").at(-1)!.args).toEqual({ input: { path: "/usr/share/applications/terminal.desktop", alias: "trmnl" } });
  });

  it("moves the selection with the arrows, wrapping at the ends", async () => {
    await mount();
    await type("s");
    const selected = () => screen.getByRole("option", { selected: true }).querySelector(".utility-row-name")!.textContent;
    const first = selected();
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    expect(selected()).toBe(rowNames().at(-1));
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    expect(selected()).toBe(first);
  });

  it("leaves out sources whose commands are not built yet", async () => {
    state.handlers.set("launcher_apps", missing("launcher_apps"));
    state.handlers.set("utility_links_list", missing("utility_links_list"));
    state.handlers.set("utility_snippets", missing("utility_snippets"));
    state.handlers.set("launcher_caffeinate", missing("launcher_caffeinate"));
    await mount();
    expect(rowNames()).toContain("Calculator");
    expect(rowNames()).not.toContain("Caffeinate");
    expect(screen.getByRole("main")).toHaveAttribute("data-perf-usable", "ready");
    await type("zzzz");
    expect(screen.getByText("No matches in Apps. Press Tab to ask AI.")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("says when saved results failed, and while they are still loading", async () => {
    state.handlers.set("utility_links_list", () => Promise.reject("Could not read quicklinks."));
    let release!: (value: unknown) => void;
    state.handlers.set("utility_snippets", () => new Promise((resolve) => (release = resolve)));
    await mount();
    await type("zzzz");
    expect(screen.getByText("Checking saved results…")).toBeInTheDocument();
    await act(async () => release([]));
    expect(screen.getByText("Some saved results are unavailable.")).toBeInTheDocument();
  });

  it.each([
    ["12 * 8", true],
    ["12×8", true],
    ["12*8 ", true],
    ["8×12", false],
    ["24×4", false],
  ])("the calculator's %s ends the tour's shortcut trial: %s", async (typed, hatched) => {
    // The tour waits on its launcher step and the launcher was opened by its shortcut.
    window.localStorage.setItem("kova-desktop-welcome", "launcher");
    window.localStorage.setItem("kova-launcher-tour-trial", "opened:Super+Space");
    try {
      await mount();
      await type(typed);
      expect(await screen.findByText("96", {}, { timeout: 10_000 })).toBeInTheDocument();
      await waitFor(() => expect(document.querySelector(".utility-calculator .calculator-hatch") !== null).toBe(hatched));
      expect(window.localStorage.getItem("kova-launcher-tour-trial")).toBe(hatched ? "done:Super+Space" : "opened:Super+Space");
    } finally {
      window.localStorage.clear();
    }
  });

  it("copies a calculator result on Enter", async () => {
    await mount();
    await type("20% of 150");
    expect(screen.getByText("Copy result ↵")).toBeInTheDocument();
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(async () => {});
    expect(callsOf("utility_copy_text").at(-1)!.args).toEqual({ input: { text: "30" } });
    expect(callsOf("launcher_record_command").at(-1)!.args).toEqual({ input: { id: "calculator" } });
    expect(screen.getByText("Copied result")).toBeInTheDocument();
  });

  it("starts Caffeinate for a typed duration", async () => {
    state.handlers.set("launcher_caffeinate", (args) => ((args.input as { action: string }).action === "start" ? { endsAt: Date.now() + 7_200_000 } : null));
    await mount();
    await type("caffeinate 2h");
    expect(rowNames()[0]).toBe("Caffeinate for 2 hours");
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(async () => {});
    expect(callsOf("launcher_caffeinate").at(-1)!.args).toEqual({ input: { action: "start", seconds: 7200 } });
    expect(field()).toHaveValue("caffeinate");
    expect(screen.getByText("Kova is keeping your Mac awake")).toBeInTheDocument();
    expect(rowNames()[0]).toBe("Decaffeinate");
  });

  it("opens Kill Process on a port search with the port already typed, and Backspace on its empty field returns", async () => {
    state.handlers.set("launcher_processes", () => ({ rows: [{ pid: 42, version: 1, name: "node", cpu: 3, memoryBytes: 0 }], canQuit: true }));
    await mount();
    await type("port 3000");
    expect(rowNames()[0]).toBe("Find process on port 3000");
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(async () => {});
    const region = screen.getByRole("region", { name: "Kill Process" });
    const processField = within(region).getByRole("textbox", { name: "Find a process" });
    expect(processField).toHaveValue("port 3000");
    await waitFor(() => expect(callsOf("launcher_processes").at(-1)?.args).toEqual({ port: 3000 }));
    expect(await within(region).findByText("node")).toBeInTheDocument();
    fireEvent.change(processField, { target: { value: "" } });
    fireEvent.keyDown(processField, { key: "Backspace" });
    expect(currentPane()).toBe("Apps");
  });

  it("lists Slack channels in Slack mode, completes with Tab and opens with Enter", async () => {
    state.handlers.set("launcher_slack_channels", () => ({
      channels: [
        { teamId: "T1", id: "C1", name: "general", workspace: "Acme", visits: 2, priority: 0 },
        { teamId: "T1", id: "C2", name: "design", workspace: "Acme", visits: 0, priority: 0 },
      ],
      unavailableWorkspaces: 0,
    }));
    await mount();
    await type("slack des");
    expect(rowNames()).toEqual(["#design"]);
    expect(screen.getByText("↑↓ Select · Tab Complete · ↵ Open in Slack")).toBeInTheDocument();
    fireEvent.keyDown(field(), { key: "Tab" });
    expect(field()).toHaveValue("slack Acme #design");
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(async () => {});
    expect(callsOf("launcher_open_slack_channel").at(-1)!.args).toEqual({ teamId: "T1", id: "C2" });
  });

  it("opens mail search as soon as a mail prefix is typed, keeping the earlier root text", async () => {
    await mount();
    await type("budget");
    await type("");
    await type("m");
    await type("mail ");
    expect(screen.getByRole("region", { name: "Personal mail search" })).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Search personal mail" })).toHaveValue("");
    fireEvent.click(within(sidebar()).getByRole("button", { name: "Apps" }));
    expect(field()).toHaveValue("");
  });

  it("asks AI with Tab: a mail sentence opens mail search, anything else starts a chat", async () => {
    await mount();
    await type("find emails from Ann");
    fireEvent.keyDown(field(), { key: "Tab" });
    expect(screen.getByRole("textbox", { name: "Search personal mail" })).toHaveValue("from:Ann");
    fireEvent.click(within(sidebar()).getByRole("button", { name: "Apps" }));
    await type("plan my week");
    fireEvent.keyDown(field(), { key: "Tab" });
    expect(currentPane()).toBe("AI");
  });

  it("shows the last learning change with its undo", async () => {
    state.handlers.set("launcher_learning", () => ({ items: [], undo: { token: "tok", query: "trm", path: "/usr/share/applications/terminal.desktop", kind: "confirmation", confirmations: 2 } }));
    state.handlers.set("launcher_undo_learning", () => ({ items: [], undo: null }));
    await mount();
    expect(await screen.findByText("Learning trm → Terminal · 2/3")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Undo learning change" }));
    await act(async () => {});
    expect(callsOf("launcher_undo_learning").at(-1)!.args).toEqual({ input: { token: "tok" } });
    expect(screen.queryByText(/Learning trm/)).toBeNull();
  });
});

describe("AI access", () => {
  it.each([
    ["locked", () => false, "locked", "Unlock AI ↗"],
    ["missing", () => false, "missing", "Sign in with Chrome ↗"],
    ["expired", () => true, { message: "Sign in again", expired: true }, "Sign in with Chrome ↗"],
    ["unavailable", () => true, "Sign in again or check workspace access", "Retry connection"],
    ["empty", () => true, [], "Open workspace ↗"],
  ])("%s", async (_, session, accounts, label) => {
    state.handlers.set("utility_session_status", session);
    state.handlers.set("utility_restore_session", () => accounts);
    state.handlers.set("utility_accounts", () => (Array.isArray(accounts) ? accounts : Promise.reject(accounts)));
    state.handlers.set("utility_take_launcher_page", () => ({ page: "chat", startedMs: 0 }));
    await mount();
    // The chat page's empty state offers the same button; the header's is the one meant here.
    const header = document.querySelector<HTMLElement>(".utility-header")!;
    expect(await within(header).findByRole("button", { name: label })).toBeInTheDocument();
  });

  it.each([
    ["never signed in", "missing", "Sign in with Chrome ↗"],
    ["a saved session that is locked", "locked", "Open AI"],
  ])("on the root page, %s", async (_, saved, label) => {
    state.handlers.set("utility_session_status", () => false);
    state.handlers.set("utility_restore_session", () => saved);
    state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
    await mount();
    const header = document.querySelector<HTMLElement>(".utility-header")!;
    expect(await within(header).findByRole("button", { name: label })).toBeInTheDocument();
  });

  it("lists the workspaces once signed in, and warms the mail cache", async () => {
    state.handlers.set("utility_session_status", () => true);
    state.handlers.set("utility_accounts", () => [{ id: "a1", email: "ann@example.com" }]);
    await mount();
    expect(await screen.findByRole("combobox", { name: "AI workspace" })).toHaveTextContent("ann@example.com");
    expect(callsOf("launcher_mail").at(-1)!.args).toEqual({ input: { kind: "warm" } });
  });

  it("explains the keyring before unlocking, and keeps the guide open on failure", async () => {
    state.handlers.set("utility_take_launcher_page", () => ({ page: "chat", startedMs: 0 }));
    state.handlers.set("utility_restore_session", () => "locked");
    state.handlers.set("utility_unlock_session", () => Promise.reject("The keyring stayed locked."));
    await mount();
    fireEvent.click(await screen.findByRole("button", { name: "Unlock AI ↗" }));
    const guide = screen.getByRole("dialog", { name: "Unlock your saved Kova session" });
    expect(within(guide).getByRole("button", { name: "Not now" })).toHaveFocus();
    fireEvent.click(within(guide).getByRole("button", { name: "Unlock saved session" }));
    expect(await within(guide).findByRole("alert")).toHaveTextContent("The keyring stayed locked.");
    fireEvent.keyDown(guide, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(callsOf("utility_hide")).toHaveLength(0);
  });
});

describe("browser preview", () => {
  it("sends nothing and lists the two sample apps", async () => {
    state.desktop = false;
    render(<UtilityApp mode="launcher" />);
    await act(async () => {});
    expect(screen.getByText("Browser preview · Native actions and real account data are unavailable.")).toBeInTheDocument();
    await type("t");
    expect(rowNames()).toContain("Terminal");
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(async () => {});
    expect(state.calls).toEqual([]);
  });
});
