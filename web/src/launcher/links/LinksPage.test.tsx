import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "../UtilityApp";
import { callsOf, fakeCore as core, resetFakeCore } from "../../test/fakeCore";
import { listedFolders, listedLinks } from "./linkRows";

const { state } = core;
const field = () => screen.getByRole("textbox", { name: "Search Quicklinks" });
const rowTexts = () => screen.queryAllByRole("option").map((row) => row.querySelector(".utility-row-name")!.textContent);
const selectedText = () => screen.getAllByRole("option").find((row) => row.getAttribute("aria-selected") === "true")?.querySelector(".utility-row-name")?.textContent;

const docs = { name: "Documents", path: "/home/u/Documents", starter: true };
const desk = { name: "Desktop", path: "/home/u/Desktop", starter: true };
const taxes = { name: "Taxes", path: "/home/u/Documents/Taxes", starter: false };
const wiki = { id: "link_1", name: "Team wiki", target: "https://wiki.example.com/start" };
const notes = { id: "link_2", name: "Notes", target: "/home/u/Notes" };

let links: unknown[] = [];
let folders: unknown = { enabled: true, unavailable: false, folders: [taxes, docs] };

async function mount() {
  render(<UtilityApp mode="launcher" />);
  await waitFor(() => expect(callsOf("utility_folder_suggestions").length).toBeGreaterThan(0));
  await act(async () => {});
}

async function type(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await act(async () => {});
}

function press(key: string) {
  fireEvent.keyDown(field(), { key });
}

beforeEach(() => {
  resetFakeCore();
  links = [wiki, notes];
  folders = { enabled: true, unavailable: false, folders: [taxes, docs] };
  window.history.replaceState(null, "", "/index.html?surface=launcher&pane=links&titlebar=overlay");
  for (const command of ["launcher_apps", "launcher_commands", "utility_snippets", "launcher_system_settings"]) state.handlers.set(command, () => []);
  state.handlers.set("utility_links_list", () => links);
  state.handlers.set("utility_folder_suggestions", () => folders);
  state.handlers.set("launcher_learning", () => ({ items: [], undo: null }));
  state.handlers.set("utility_window_state", () => ({ fullscreen: false, maximized: false, zoom: 100 }));
  state.handlers.set("utility_settings", () => ({ launcherEnabled: true, pasteAvailable: true, appSort: "openCount", shortcuts: {} }));
  state.handlers.set("utility_take_launcher_page", () => ({ page: "links", startedMs: 0 }));
  state.handlers.set("utility_session_status", () => false);
});

describe("matching", () => {
  it("lists links by name or by every word in name and target, and folders by name or by part of the path", () => {
    const all = [wiki, notes];
    expect(listedLinks(all, "").map((l) => l.id)).toEqual(["link_1", "link_2"]);
    expect(listedLinks(all, "tw").map((l) => l.id)).toEqual(["link_1"]);
    expect(listedLinks(all, "wiki start").map((l) => l.id)).toEqual(["link_1"]);
    expect(listedLinks(all, "home notes").map((l) => l.id)).toEqual(["link_2"]);
    expect(listedLinks(all, "zzz")).toEqual([]);
    expect(listedFolders([taxes, docs], all, "u/docu").map((f) => f.name)).toEqual(["Taxes", "Documents"]);
    expect(listedFolders([taxes, docs], all, "TAX").map((f) => f.name)).toEqual(["Taxes"]);
    // A folder that is already a quicklink target is not suggested.
    expect(listedFolders([taxes, docs], [{ id: "l", name: "Docs", target: docs.path }], "").map((f) => f.name)).toEqual(["Taxes"]);
  });
});

describe("the links page", () => {
  it("lists saved links, then suggested folders, and the keys move over both with wrap-around", async () => {
    await mount();
    expect(screen.getByRole("heading", { name: "Saved quicklinks" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Suggested folders" })).toBeInTheDocument();
    expect(screen.getByText("Based on recent file activity on this Mac and folders you open here. Pin one to keep it.")).toBeInTheDocument();
    expect(rowTexts()).toEqual(["Team wiki", "Notes", "Taxes", "Documents"]);
    expect(document.getElementById("utility-row-2")).toHaveTextContent("Taxes");
    expect(selectedText()).toBe("Team wiki");
    press("ArrowUp");
    expect(selectedText()).toBe("Documents");
    press("ArrowDown");
    press("ArrowDown");
    expect(selectedText()).toBe("Notes");
    press("Enter");
    await act(async () => {});
    expect(callsOf("utility_link_open").at(-1)?.args).toEqual({ input: { id: "link_2" } });
    press("ArrowDown");
    press("Enter");
    await act(async () => {});
    expect(callsOf("utility_folder_suggestion_action").at(-1)?.args).toEqual({ input: { path: taxes.path, action: "open" } });
  });

  it("typing part of a folder's path lists it, and a query without matches says so", async () => {
    await mount();
    await type("u/documents/t");
    expect(rowTexts()).toEqual(["Taxes"]);
    await type("nothing like it");
    expect(screen.getByText("No matching quicklinks.")).toBeInTheDocument();
  });

  it("pinning makes a folder a saved link and takes it out of the suggestions", async () => {
    await mount();
    state.handlers.set("utility_folder_suggestion_action", () => {
      links = [...links, { id: "link_3", name: "Taxes", target: taxes.path }];
      return null;
    });
    fireEvent.click(screen.getByRole("button", { name: "Pin Taxes" }));
    await waitFor(() => expect(within(screen.getByRole("listbox", { name: "Saved quicklinks" })).getByText("Taxes")).toBeInTheDocument());
    expect(within(screen.getByRole("listbox", { name: "Suggested folders" })).queryByText("Taxes")).toBeNull();
    expect(callsOf("utility_folder_suggestion_action")[0]?.args).toEqual({ input: { path: taxes.path, action: "pin" } });
  });

  it("hiding reloads the suggestions and a failure shows its text with Retry", async () => {
    await mount();
    state.handlers.set("utility_folder_suggestion_action", () => Promise.reject("This folder is no longer available"));
    fireEvent.click(screen.getByRole("button", { name: "Hide Documents" }));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("This folder is no longer available"));
    state.handlers.set("utility_folder_suggestion_action", () => {
      folders = { enabled: true, unavailable: false, folders: [taxes] };
      return null;
    });
    fireEvent.click(screen.getByRole("button", { name: "Hide Documents" }));
    await waitFor(() => expect(rowTexts()).toEqual(["Team wiki", "Notes", "Taxes"]));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("only starter folders are the common folders; an unavailable scan offers Retry", async () => {
    links = [];
    folders = { enabled: true, unavailable: true, folders: [docs, desk] };
    await mount();
    expect(screen.getByRole("heading", { name: "Common folders on this Mac" })).toBeInTheDocument();
    expect(screen.getByText("Open a folder to start teaching Kova your favorites.")).toBeInTheDocument();
    const before = callsOf("utility_folder_suggestions").length;
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await act(async () => {});
    expect(callsOf("utility_folder_suggestions").length).toBe(before + 1);
  });

  it("switching suggestions off empties them at once, and a failed switch brings them back with the error", async () => {
    await mount();
    let finish: (value: unknown) => void = () => {};
    state.handlers.set("utility_folder_suggestions_set_enabled", () => new Promise((_, reject) => (finish = reject)));
    fireEvent.click(screen.getByRole("switch"));
    await act(async () => {});
    expect(rowTexts()).toEqual(["Team wiki", "Notes"]);
    expect(screen.getByRole("switch")).not.toBeChecked();
    await act(async () => finish("Utility storage lock"));
    expect(rowTexts()).toEqual(["Team wiki", "Notes", "Taxes", "Documents"]);
    expect(screen.getByRole("alert")).toHaveTextContent("Utility storage lock");

    state.handlers.set("utility_folder_suggestions_set_enabled", () => {
      folders = { enabled: false, unavailable: false, folders: [] };
      return null;
    });
    fireEvent.click(screen.getByRole("switch"));
    await waitFor(() => expect(callsOf("utility_folder_suggestions_set_enabled").at(-1)?.args).toEqual({ enabled: false }));
    await waitFor(() => expect(screen.getByRole("switch")).not.toBeDisabled());
    expect(screen.getByRole("switch")).not.toBeChecked();
    expect(rowTexts()).toEqual(["Team wiki", "Notes"]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("says so when suggestions are off and nothing is saved", async () => {
    links = [];
    folders = { enabled: false, unavailable: false, folders: [] };
    await mount();
    expect(screen.getByText("Automatic suggestions are off. Add a quicklink to save a folder or URL.")).toBeInTheDocument();
  });

  it("shows that it is looking before the first answer, and nothing to suggest after", async () => {
    links = [];
    let answer: (value: unknown) => void = () => {};
    state.handlers.set("utility_folder_suggestions", () => new Promise((resolve) => (answer = resolve)));
    await mount();
    expect(screen.getByText("Finding folders on this Mac…")).toBeInTheDocument();
    await act(async () => answer({ enabled: true, unavailable: false, folders: [] }));
    expect(screen.getByText("No folders to suggest yet. You can add a shortcut to any folder or URL.")).toBeInTheDocument();
  });
});

describe("the quicklink dialog", () => {
  it("saves trimmed values and a native refusal keeps it open", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "＋ Add quicklink" }));
    const dialog = screen.getByRole("dialog", { name: "Edit quicklink" });
    expect(within(dialog).getByRole("heading", { name: "Add quicklink" })).toBeInTheDocument();
    expect(within(dialog).getByRole("textbox", { name: "Name" })).toHaveFocus();
    state.handlers.set("utility_link_save", () => Promise.reject("Enter a name of at most 120 characters"));
    fireEvent.change(within(dialog).getByRole("textbox", { name: "Name" }), { target: { value: "  Docs " } });
    fireEvent.change(within(dialog).getByRole("textbox", { name: "URL or absolute path" }), { target: { value: " https://docs.example.com " } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("Enter a name of at most 120 characters"));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    state.handlers.set("utility_link_save", () => null);
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(callsOf("utility_link_save").at(-1)?.args).toEqual({ input: { name: "Docs", target: "https://docs.example.com" } });
    expect(screen.getByText("Quicklink saved")).toBeInTheDocument();
  });

  it("deletes only on the second press; Cancel after the first keeps the link", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Edit Notes" }));
    expect(screen.getByRole("heading", { name: "Edit quicklink" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Delete…" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(callsOf("utility_link_delete")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Edit Notes" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete…" }));
    fireEvent.click(screen.getByRole("button", { name: "Confirm delete" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(callsOf("utility_link_delete")).toEqual([{ command: "utility_link_delete", args: { input: { id: "link_2" } } }]);
    expect(screen.getByText("Quicklink deleted")).toBeInTheDocument();
  });
});

describe("links saved elsewhere", () => {
  it("appear on window focus and when the page is shown again", async () => {
    links = [wiki];
    await mount();
    expect(rowTexts()).toContain("Team wiki");
    expect(rowTexts()).not.toContain("Notes");
    // Pinned from the side panel of another launcher window meanwhile.
    links = [wiki, notes];
    await act(async () => window.dispatchEvent(new Event("focus")));
    expect(rowTexts()).toContain("Notes");

    links = [wiki, notes, { id: "link_3", name: "Reports", target: "/home/u/Reports" }];
    state.handlers.set("utility_take_launcher_page", () => ({ page: "clipboard", startedMs: 0 }));
    act(() => state.listeners.get("utility-open")?.forEach((listener) => listener({ event: "utility-open", id: 1, payload: undefined })));
    await act(async () => {});
    state.handlers.set("utility_take_launcher_page", () => ({ page: "links", startedMs: 0 }));
    act(() => state.listeners.get("utility-open")?.forEach((listener) => listener({ event: "utility-open", id: 1, payload: undefined })));
    await act(async () => {});
    expect(rowTexts()).toContain("Reports");
  });
});

describe("performance markers", () => {
  it.each([
    ["saved links and folders", () => {}, "ready", "ready"],
    ["nothing to list", () => {
      links = [];
      folders = { enabled: false, unavailable: false, folders: [] };
    }, "empty", "empty"],
    ["suggestions that failed", () => {
      links = [];
      state.handlers.set("utility_folder_suggestions", () => Promise.reject("Spotlight is busy."));
    }, "error", null],
  ])("%s", async (_, arrange, marked, usable) => {
    arrange();
    await mount();
    const main = screen.getByRole("main");
    await waitFor(() => expect(main).toHaveAttribute("data-perf-state", marked));
    expect(main).toHaveAttribute("data-perf-flow", "quicklinks");
    // The add button, the result area and each section heading are anchors.
    expect(screen.getByRole("button", { name: "＋ Add quicklink" })).toHaveAttribute("data-perf-anchor");
    expect(document.querySelector(".utility-page-list")).toHaveAttribute("data-perf-anchor");
    for (const heading of document.querySelectorAll(".utility-section-heading")) expect(heading).toHaveAttribute("data-perf-anchor");
    if (usable) expect(main).toHaveAttribute("data-perf-usable", usable);
    else expect(main).not.toHaveAttribute("data-perf-usable");
  });
});

describe("performance samples", () => {
  const emit = (event: string) => act(() => state.listeners.get(event)?.forEach((listener) => listener({ event, id: 1, payload: undefined })));
  it.each([
    { over: "suggested folders alone", arrange: () => void (links = []), warm: true },
    {
      over: "both lists arrived empty",
      arrange: () => {
        links = [];
        folders = { enabled: true, unavailable: false, folders: [] };
      },
      warm: true,
    },
    {
      over: "suggestions that failed and no links",
      arrange: () => {
        links = [];
        state.handlers.set("utility_folder_suggestions", () => Promise.reject("Spotlight is busy."));
      },
      warm: false,
    },
  ])("an opening over a page with $over is warm: $warm", async ({ arrange, warm }) => {
    arrange();
    const sampled = vi.spyOn(Math, "random").mockReturnValue(0);
    try {
      await mount();
      await waitFor(() => expect(screen.getByRole("main")).toHaveAttribute("data-perf-state"));
      await act(async () => {});
      emit("utility-hidden");
      emit("utility-open");
      await act(async () => {});
      emit("utility-hidden");
      await waitFor(() => expect(callsOf("utility_native_performance")).toHaveLength(2));
      expect(callsOf("utility_native_performance")[1]!.args).toMatchObject({ sample: { flow: "quicklinks", warm } });
    } finally {
      sampled.mockRestore();
    }
  });
});
