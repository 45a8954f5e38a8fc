import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "../UtilityApp";
import { callsOf, fakeCore, resetFakeCore } from "../../test/fakeCore";

const { state } = fakeCore;
const field = () => screen.getByRole("textbox", { name: "Search apps, settings and commands" });
const region = (name: string) => screen.getByRole("region", { name: `${name} widget` });

async function mount() {
  render(<UtilityApp mode="launcher" />);
  await waitFor(() => expect(callsOf("utility_take_launcher_page").length).toBeGreaterThan(0));
  await act(async () => {});
}

async function type(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await act(async () => {});
}

function setWidth(width: number) {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
}

const now = Date.now();

beforeEach(() => {
  resetFakeCore();
  setWidth(1280);
  window.history.replaceState(null, "", "/index.html?surface=launcher&pane=root");
  state.handlers.set("launcher_apps", () => [{ id: "term", name: "Terminal", aliases: [], learnedAliases: [], path: "/usr/share/applications/term.desktop", uses: 1 }]);
  for (const command of ["launcher_commands", "utility_snippets", "launcher_system_settings"]) state.handlers.set(command, () => []);
  state.handlers.set("utility_links_list", () => [
    { id: "l1", name: "Design docs", target: "https://docs.example.com/design" },
    { id: "l2", name: "Payroll", target: "https://pay.example.com" },
  ]);
  state.handlers.set("launcher_learning", () => ({ items: [], undo: null }));
  state.handlers.set("launcher_caffeinate", () => null);
  state.handlers.set("utility_session_status", () => false);
  state.handlers.set("utility_window_state", () => ({ fullscreen: false, maximized: false, zoom: 100 }));
  state.handlers.set("utility_settings", () => ({ launcherEnabled: true, pasteAvailable: true, capturePaused: false, clipboardSetupPrompted: true, shortcuts: {} }));
  state.handlers.set("utility_take_launcher_page", () => ({ page: "root", startedMs: 0 }));
  state.handlers.set("utility_recent_items", () => [
    { path: "/home/ann/Reports", name: "Reports", kind: "folder", available: true, pinned: false },
    { path: "/home/ann/gone.txt", name: "gone.txt", kind: "file", available: false, pinned: false },
  ]);
  state.handlers.set("utility_clipboard_widget_items", () => [
    { id: "c1", kind: "text", lastCopiedAt: now, pinned: true },
    { id: "c2", kind: "image", lastCopiedAt: now - 1000, pinned: false },
  ]);
});

afterEach(() => setWidth(1024));

describe("panel", () => {
  it("hiding changes the placeholder and survives a restart; the reveal button brings it back", async () => {
    state.stored.set("kova-launcher-side-panel", "links");
    await mount();
    expect(field()).toHaveAttribute("placeholder", "Apps and quicklinks…");
    fireEvent.click(within(region("Quicklinks")).getByRole("button", { name: "Quicklinks options" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Hide panel" }));
    expect(field()).toHaveAttribute("placeholder", "Apps, settings, commands…");
    expect(state.stored.get("kova-launcher-panel-hidden")).toBe("yes");
    cleanup();
    await mount();
    expect(screen.queryByRole("region", { name: "Quicklinks widget" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show Quicklinks widget" }));
    expect(region("Quicklinks")).toBeInTheDocument();
    expect(state.stored.get("kova-launcher-panel-hidden")).toBe("no");
  });

  it("the picker stores the chosen widget with the current one checked", async () => {
    await mount();
    fireEvent.click(within(region("Calendar")).getByRole("button", { name: "Switch widget: Calendar" }));
    const menu = screen.getByRole("menu", { name: "Choose a widget" });
    expect(within(menu).getByRole("menuitemradio", { name: "Calendar" })).toHaveAttribute("aria-checked", "true");
    fireEvent.click(within(menu).getByRole("menuitemradio", { name: "Recent files & folders" }));
    expect(state.stored.get("kova-launcher-side-panel")).toBe("recents");
    expect(field()).toHaveAttribute("placeholder", "Apps and recent items…");
    expect(await within(region("Recent files & folders")).findByText("Reports")).toBeInTheDocument();
  });

  it("with a query and no result rows, ArrowDown in the search field moves into the widget", async () => {
    state.stored.set("kova-launcher-side-panel", "recents");
    await mount();
    await within(region("Recent files & folders")).findByText("Reports");
    await type("reports");
    expect(screen.getByText("No matches in Apps. Press Tab to ask AI.")).toBeInTheDocument();
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    expect(document.activeElement).toHaveTextContent("Reports");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(field()).toHaveFocus();
    expect(callsOf("utility_hide")).toEqual([]);
  });

  it("in a 700-pixel window F6 expands the panel and focuses its first result; × returns to search", async () => {
    setWidth(700);
    state.stored.set("kova-launcher-side-panel", "links");
    await mount();
    const slot = document.querySelector(".utility-panel-slot")!;
    expect(slot).toHaveAttribute("hidden");
    await type("pay");
    expect(screen.getByRole("button", { name: "Show Quicklinks widget" })).toHaveTextContent("Quicklinks · 1 match");
    await act(async () => {
      fireEvent.keyDown(field(), { key: "F6" });
      await new Promise((done) => requestAnimationFrame(() => done(null)));
    });
    expect(slot).not.toHaveAttribute("hidden");
    expect(document.activeElement).toHaveTextContent("Payroll ↗");
    fireEvent.click(screen.getByRole("button", { name: "Return to apps" }));
    expect(field()).toHaveFocus();
    expect(slot).toHaveAttribute("hidden");
  });

  it("in a 700-pixel window going to another page closes the panel's expansion", async () => {
    setWidth(700);
    state.stored.set("kova-launcher-side-panel", "links");
    await mount();
    await act(async () => {
      fireEvent.keyDown(field(), { key: "F6" });
      await new Promise((done) => requestAnimationFrame(() => done(null)));
    });
    expect(document.querySelector(".utility-panel-slot")).not.toHaveAttribute("hidden");
    const features = screen.getByRole("navigation", { name: "Launcher features" });
    fireEvent.click(within(features).getByRole("button", { name: "Clipboard" }));
    await act(async () => {});
    fireEvent.click(within(features).getByRole("button", { name: "Apps" }));
    await act(async () => {});
    expect(document.querySelector(".utility-panel-slot")).toHaveAttribute("hidden");
  });
});

describe("widgets", () => {
  it("the clipboard widget shows kinds and times, never content, and filters by type and pinned", async () => {
    state.stored.set("kova-launcher-side-panel", "clipboard");
    state.handlers.set("utility_clipboard_action", () => null);
    await mount();
    const widget = region("Clipboard history");
    await within(widget).findByText("Text clip · Pinned");
    expect(within(widget).getByText("Previews hidden")).toBeInTheDocument();
    expect(within(widget).getByRole("button", { name: /^Copy text clip 1, Today · .*, pinned$/ })).toBeInTheDocument();
    await type("image");
    expect(within(widget).queryByText("Text clip · Pinned")).toBeNull();
    expect(within(widget).getByText("Image clip")).toBeInTheDocument();
    await type("pinned");
    await act(async () => fireEvent.click(within(widget).getByRole("button", { name: /^Copy text clip 1/ })));
    expect(callsOf("utility_clipboard_action").at(-1)!.args).toEqual({ input: { id: "c1", action: "copy" } });
    expect(within(widget).getByText("Copied to clipboard")).toBeInTheDocument();
    fireEvent.click(within(widget).getByRole("button", { name: "Actions for text clip 1" }));
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Unpin" })));
    expect(callsOf("utility_clipboard_action").at(-1)!.args).toEqual({ input: { id: "c1", action: "pin", pinned: false } });
    expect(within(widget).getByText("Clip unpinned")).toBeInTheDocument();
  });

  it("an unavailable recent item cannot be opened and its menu offers only Copy path", async () => {
    state.stored.set("kova-launcher-side-panel", "recents");
    state.handlers.set("utility_copy_text", () => null);
    await mount();
    const widget = region("Recent files & folders");
    const gone = (await within(widget).findByText("gone.txt")).closest("button")!;
    expect(gone).toHaveAttribute("aria-disabled", "true");
    expect(within(widget).getByText("Unavailable · /home/ann/gone.txt")).toBeInTheDocument();
    fireEvent.click(gone);
    expect(callsOf("utility_recent_action")).toEqual([]);
    fireEvent.click(within(widget).getByRole("button", { name: "Actions for gone.txt" }));
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Copy path"]);
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Copy path" })));
    expect(callsOf("utility_copy_text").at(-1)!.args).toEqual({ input: { text: "/home/ann/gone.txt" } });
    expect(within(widget).getByText("Path copied")).toBeInTheDocument();

    fireEvent.contextMenu(within(widget).getByText("Reports"));
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Open", "Reveal in Finder", "Copy path", "Pin to Quicklinks"]);
  });

  it("a failed recent action shows its error with Retry", async () => {
    state.stored.set("kova-launcher-side-panel", "recents");
    state.handlers.set("utility_recent_action", () => Promise.reject("This item moved or is unavailable. Reopen it at its current location."));
    await mount();
    const widget = region("Recent files & folders");
    await act(async () => fireEvent.click(await within(widget).findByText("Reports")));
    expect(within(widget).getByRole("alert")).toHaveTextContent("This item moved or is unavailable.");
    const loads = callsOf("utility_recent_items").length;
    await act(async () => fireEvent.click(within(widget).getByRole("button", { name: "Retry" })));
    expect(callsOf("utility_recent_items").length).toBe(loads + 1);
  });
});
