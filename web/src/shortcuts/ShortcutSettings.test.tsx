import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const core = vi.hoisted(() => ({
  calls: [] as string[],
  isDesktop: () => true,
  invoke: async (command: string) => {
    core.calls.push(command);
    return null;
  },
}));
vi.mock("./core", async () => ({ ...core, errorText: (await import("../desktop/errorText")).errorText }));

import { ShortcutDialog } from "./ShortcutDialog";
import { ShortcutSettings } from "./ShortcutSettings";

const on = { launcherEnabled: true, shortcuts: {} as Record<string, string> };

beforeEach(() => {
  core.calls.length = 0;
});

/** Records a chord in the open recorder named `name`. */
async function record(name: string, init: KeyboardEventInit) {
  await act(async () => void fireEvent.click(screen.getByRole("button", { name })));
  await act(async () => void fireEvent.keyDown(window, init));
}

describe("ShortcutSettings", () => {
  it("lists each group's entries as recorders and refuses a conflicting chord", async () => {
    const onChange = vi.fn();
    render(<ShortcutSettings settings={on} onChange={onChange} />);
    expect(screen.getByRole("heading", { level: 3, name: "Keyboard shortcuts" })).toBeInTheDocument();
    const scopes = within(screen.getByRole("group", { name: "Shortcut scope" }));
    expect(scopes.getByRole("button", { name: "From anywhere" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getAllByRole("button", { name: /^Record / })).toHaveLength(12);

    fireEvent.click(scopes.getByRole("button", { name: "Draw & annotation" }));
    expect(screen.getByText("Tool keys work in Draw and Screenshot. Changing a tool key also replaces its alternate keys.")).toBeInTheDocument();
    // 13 tool and editor keys plus the two screenshot shortcuts.
    expect(screen.getAllByRole("button", { name: /^Record / })).toHaveLength(15);
    await record("Record rectangle tool", { key: "1", code: "Digit1" });
    expect(screen.getByRole("alert")).toHaveTextContent("Already assigned to Selection tool. Clear its binding first.");
    expect(onChange).not.toHaveBeenCalled();

    await record("Record rectangle tool", { key: "g", code: "KeyG" });
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(onChange).toHaveBeenCalledWith({ "annotate.rectangle": "G" });
  });

  it("shows the fixed reference and the core's shortcut error", () => {
    render(<ShortcutSettings settings={{ ...on, shortcutError: "Open launcher: ⌘ Space is taken." }} onChange={() => {}} />);
    expect(screen.getByRole("alert")).toHaveTextContent("Open launcher: ⌘ Space is taken.");
    fireEvent.click(screen.getByRole("button", { name: "Editor & system keys" }));
    expect(screen.getByText("Clipboard History")).toBeInTheDocument();
    expect(screen.getByText("Ctrl+Z undo, Ctrl+Shift+Z redo, Ctrl+X cut, Ctrl+C copy, Ctrl+V paste, Ctrl+A select all.")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("disables every recorder while the launcher is off", () => {
    render(<ShortcutSettings settings={{ ...on, launcherEnabled: false }} onChange={() => {}} keymap />);
    expect(screen.getByText("Enable the launcher to edit shortcuts.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Edit Open launcher" }));
    expect(screen.getByRole("button", { name: "Record open launcher" })).toBeDisabled();
  });

  it("keymap: assigned rows, one open at a time, and the unassigned list", async () => {
    const onChange = vi.fn();
    const { rerender } = render(<ShortcutSettings settings={on} onChange={onChange} keymap />);
    expect(screen.getByRole("heading", { level: 2, name: "Keyboard shortcuts" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "From anywhere" })).toHaveTextContent("Global");
    // Four global entries have defaults; eight are unassigned.
    expect(screen.getAllByRole("button", { name: /^Edit / })).toHaveLength(4);
    expect(screen.getByRole("button", { name: "Edit Capture & annotate area" })).toHaveTextContent("Super+Shift+R");
    const toggle = screen.getByRole("button", { name: "8 unassigned shortcuts" });
    expect(toggle).toHaveTextContent("› 8 unassigned shortcuts");
    expect(screen.queryByText(/These work across apps/)).not.toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Edit Open Textbox" }));
    expect(screen.getByRole("button", { name: "Record open textbox" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Edit Open Draw" }));
    expect(screen.queryByRole("button", { name: "Record open textbox" })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Edit Open Draw" }));
    expect(screen.queryByRole("button", { name: "Record open draw" })).not.toBeInTheDocument();

    // Clearing moves the entry to the unassigned list, which opens so it stays reachable.
    fireEvent.click(screen.getByRole("button", { name: "Edit Open Textbox" }));
    fireEvent.click(screen.getByRole("button", { name: "Clear open textbox" }));
    expect(onChange).toHaveBeenCalledWith({ textboxHotkey: "" });
    rerender(<ShortcutSettings settings={{ ...on, shortcuts: { textboxHotkey: "" } }} onChange={onChange} keymap />);
    expect(toggle).toHaveTextContent("⌄ 9 unassigned shortcuts");
    expect(toggle).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByRole("button", { name: "Edit Open Textbox" })).toHaveTextContent("Unassigned");
    expect(screen.getByRole("button", { name: "Reset open textbox" })).toBeEnabled();
  });

  it("switches to a requested group and brings its heading forward", () => {
    const { rerender } = render(<ShortcutSettings settings={on} onChange={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Inside the launcher" }));
    rerender(<ShortcutSettings settings={on} onChange={() => {}} requested={{ group: "Draw & annotation" }} />);
    expect(screen.getByRole("button", { name: "Draw & annotation" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("heading", { name: "Keyboard shortcuts" })).toHaveFocus();
  });
});

describe("ShortcutDialog", () => {
  it("saves a change with the section disabled until it settles, shows a refusal, and closes on Escape", async () => {
    let refuse!: (reason: string) => void;
    const onSave = vi.fn(() => new Promise<void>((_, reject) => (refuse = reject)));
    const onClose = vi.fn();
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const view = render(<ShortcutDialog settings={on} onSave={onSave} onClose={onClose} requested={{ group: "Inside the launcher" }} />);
    const dialog = screen.getByRole("dialog", { name: "Keyboard shortcuts", hidden: true });
    expect(dialog).toHaveClass("shortcut-settings-dialog");
    expect(within(dialog).getByRole("button", { name: "Inside the launcher", hidden: true })).toHaveAttribute("aria-pressed", "true");

    await act(async () => void fireEvent.click(within(dialog).getByRole("button", { name: "Clear show actions", hidden: true })));
    expect(onSave).toHaveBeenCalledWith({ actions: "" });
    expect(within(dialog).getByRole("button", { name: "Record show actions", hidden: true })).toBeDisabled();
    await act(async () => refuse("Enter a valid shortcut."));
    expect(within(dialog).getByRole("alert", { hidden: true })).toHaveTextContent("Enter a valid shortcut.");
    expect(within(dialog).getByRole("button", { name: "Record show actions", hidden: true })).toBeEnabled();

    fireEvent.keyDown(dialog, { key: "Escape", code: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    view.unmount();
    expect(opener).toHaveFocus();
    opener.remove();
  });
});
