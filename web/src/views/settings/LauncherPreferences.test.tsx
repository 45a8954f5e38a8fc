import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const core = vi.hoisted(() => ({ current: null as unknown as ReturnType<typeof import("./fakeCore").makeFakeCore> }));
vi.mock("./core", async () => {
  const { makeFakeCore } = await import("./fakeCore");
  core.current = makeFakeCore();
  return { ...core.current, errorText: (await import("../../desktop/errorText")).errorText };
});
vi.mock("../../shortcuts/core", async () => ({
  isDesktop: () => core.current.state.desktop,
  invoke: (command: string, args: Record<string, unknown>) => core.current.invoke(command, args),
  errorText: (await import("../../desktop/errorText")).errorText,
}));
vi.mock("../updates/core", async () => ({
  isDesktop: () => core.current.state.desktop,
  invoke: (command: string, args: Record<string, unknown>) => core.current.invoke(command, args),
  listen: (event: string, callback: () => void) => core.current.listen(event, callback),
}));

import { CalculatorHatchling } from "./CalculatorHatchling";
import { DesktopSettings } from "./DesktopSettings";
import { LauncherPreferences } from "./LauncherPreferences";
import { TRIAL_KEY } from "./useShortcutTrial";
import type { UtilitySettings } from "./utilitySettings";

const fake = () => core.current;
const callsOf = (command: string) => fake().state.calls.filter((call) => call.command === command);
const emit = (event: string) => act(async () => fake().state.listeners.get(event)?.forEach((listener) => listener()));
const settle = () => act(async () => {});

const record = (changes: Partial<UtilitySettings> = {}): UtilitySettings => ({
  launcherEnabled: true,
  launchAtLogin: false,
  shortcuts: {},
  caffeinateIconStyle: "goldenChick",
  capturePaused: false,
  shortcutError: null,
  launcherShortcutError: null,
  ...changes,
});

/** A core that keeps one settings record and applies saves to it. */
function serveSettings(initial: UtilitySettings) {
  let current = initial;
  fake().state.handlers.set("utility_settings", () => current);
  fake().state.handlers.set("utility_update_settings", (args) => {
    const input = args.input as Partial<UtilitySettings>;
    current = { ...current, ...input, shortcuts: { ...current.shortcuts, ...input.shortcuts } };
    return current;
  });
  return { set: (next: UtilitySettings) => void (current = next) };
}

beforeEach(() => {
  fake().reset();
  fake().state.handlers.set("capture_permission_status", () => true);
  fake().state.handlers.set("utility_shortcut_recording", () => null);
});

describe("LauncherPreferences, full form", () => {
  it("shows the core's settings and saves only the changed field", async () => {
    serveSettings(record());
    render(<LauncherPreferences />);
    expect(screen.getByText("Loading desktop preferences…")).toBeInTheDocument();
    await settle();
    const block = screen.getByRole("region", { name: "Desktop launcher" });
    expect(block).toHaveClass("launcher-preferences", "compact-preferences");
    expect(screen.getByRole("button", { name: "Keyboard shortcuts" })).toHaveAccessibleDescription("Super+Space");
    expect(screen.getByRole("button", { name: "Caffeinate" })).toHaveAccessibleDescription("Golden chick");
    expect(screen.getByText(/^Capture is on\. History stays on this Mac\./)).toBeInTheDocument();
    expect(screen.getByText("Allowed")).toBeInTheDocument();
    expect(screen.getByText(/Launcher on/)).toHaveTextContent("Launcher on · Changes save automatically");

    await act(async () => void fireEvent.click(screen.getByRole("switch", { name: "Start at login" })));
    expect(callsOf("utility_update_settings").at(-1)?.args).toEqual({ input: { launchAtLogin: true } });
    expect(screen.getByRole("switch", { name: "Start at login" })).toBeChecked();

    fireEvent.click(screen.getByRole("button", { name: "Caffeinate" }));
    const choices = within(screen.getByRole("group", { name: "Menu bar icon when Caffeinate is on" }));
    await act(async () => void fireEvent.click(choices.getByRole("radio", { name: "Full color" })));
    expect(callsOf("utility_update_settings").at(-1)?.args).toEqual({ input: { caffeinateIconStyle: "fullColor" } });
    expect(screen.getByRole("button", { name: "Caffeinate" })).toHaveAccessibleDescription("Full color");
  });

  it("saves a shortcut from the keymap with the changed id only", async () => {
    serveSettings(record());
    render(<LauncherPreferences />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Keyboard shortcuts" }));
    fireEvent.click(screen.getByRole("button", { name: "Edit Open launcher" }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Record open launcher" })));
    await act(async () => void fireEvent.keyDown(window, { key: " ", code: "Space", altKey: true }));
    expect(callsOf("utility_update_settings").at(-1)?.args).toEqual({ input: { shortcuts: { hotkey: "Alt+Space" } } });
    expect(screen.getByRole("button", { name: "Keyboard shortcuts" })).toHaveAccessibleDescription("Alt+Space");
  });

  it("greys the keymap and hides Open launcher while the launcher is off", async () => {
    serveSettings(record({ launcherEnabled: false }));
    render(<LauncherPreferences />);
    await settle();
    expect(screen.queryByRole("button", { name: "Open launcher ↗" })).not.toBeInTheDocument();
    expect(screen.getByText("Optional")).toBeInTheDocument();
    expect(callsOf("capture_permission_status")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Keyboard shortcuts" }));
    fireEvent.click(screen.getByRole("button", { name: "Edit Open launcher" }));
    expect(screen.getByRole("button", { name: "Record open launcher" })).toBeDisabled();
  });

  it("keeps the last good settings on a failed save and says so", async () => {
    serveSettings(record());
    fake().state.handlers.set("utility_update_settings", () => {
      throw "Could not register ⌥ Space.";
    });
    render(<LauncherPreferences />);
    await settle();
    await act(async () => void fireEvent.click(screen.getByRole("switch", { name: "Enable launcher" })));
    expect(screen.getByRole("alert")).toHaveTextContent("Could not register ⌥ Space.");
    expect(screen.getByRole("switch", { name: "Enable launcher" })).toBeChecked();
    expect(screen.getByText(/Launcher on/)).toHaveTextContent("Changes not saved");
  });

  it("refetches on the change event and on focus, applying only the latest answer", async () => {
    const served = serveSettings(record());
    render(<LauncherPreferences />);
    await settle();
    served.set(record({ capturePaused: true, shortcutError: "Open Draw: ⌘ ⌥ ⇧ D is taken." }));
    await emit("utility-settings-changed");
    expect(screen.getByText(/^Capture is paused\./)).toBeInTheDocument();
    expect(screen.getByText("Open Draw: ⌘ ⌥ ⇧ D is taken. You can still open the launcher from the menu.")).toBeInTheDocument();

    let answerOld!: (value: UtilitySettings) => void;
    fake().state.handlers.set("utility_settings", () => new Promise((resolve) => (answerOld = resolve)));
    fireEvent.focus(window);
    fake().state.handlers.set("utility_settings", () => record({ capturePaused: false }));
    fireEvent.focus(window);
    await settle();
    await act(async () => answerOld(record({ capturePaused: true })));
    expect(screen.getByText(/^Capture is on\./)).toBeInTheDocument();
  });

  it("shows commands that are not built yet as plain errors", async () => {
    serveSettings(record());
    fake().state.handlers.delete("capture_permission_status");
    fake().state.handlers.delete("utility_shortcut_recording");
    render(<LauncherPreferences />);
    await settle();
    expect(screen.getByText("Unavailable")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("capture_permission_status is not available yet.");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Open launcher ↗" })));
    expect(screen.getAllByRole("alert").at(-1)).toHaveTextContent("utility_show_launcher is not available yet.");
    fireEvent.click(screen.getByRole("button", { name: "Keyboard shortcuts" }));
    fireEvent.click(screen.getByRole("button", { name: "Edit Open launcher" }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Record open launcher" })));
    expect(screen.getByText("utility_shortcut_recording is not available yet.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Record open launcher" })).toHaveTextContent("Super+Space");
  });

  it("offers the permission settings while access is denied and shows a grant on focus", async () => {
    serveSettings(record());
    let allowed = false;
    fake().state.handlers.set("capture_permission_status", () => allowed);
    fake().state.handlers.set("capture_open_permissions", () => null);
    render(<LauncherPreferences />);
    await settle();
    expect(screen.getByText("Needs access")).toBeInTheDocument();
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Open Screen Recording settings" })));
    expect(callsOf("capture_permission_status")).toHaveLength(2);
    allowed = true;
    await act(async () => void fireEvent.focus(window));
    expect(within(screen.getByRole("region", { name: "Screen Recording permission" })).getByText("Allowed")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Open Screen Recording settings" })).not.toBeInTheDocument();
  });

  it("outside the desktop shell shows fixed settings and refuses to save", async () => {
    fake().state.desktop = false;
    render(<LauncherPreferences />);
    await settle();
    expect(fake().state.calls).toEqual([]);
    expect(screen.getByText(/^Launcher off/)).toHaveTextContent("Launcher off · Changes save automatically");
    expect(screen.getByText("Mac app")).toBeInTheDocument();
    expect(screen.getByText(/^Capture is paused\./)).toBeInTheDocument();
    await act(async () => void fireEvent.click(screen.getByRole("switch", { name: "Enable launcher" })));
    expect(screen.getByRole("alert")).toHaveTextContent("Error: Enable this feature in the Kova desktop app.");
  });
});

describe("LauncherPreferences, onboarding form", () => {
  it("runs the shortcut trial: opened by the shortcut, done by another window, reset by a new chord", async () => {
    serveSettings(record());
    fake().state.stored.set(TRIAL_KEY, "done:Super+K");
    render(<LauncherPreferences onboarding />);
    await settle();
    expect(screen.queryByRole("switch", { name: "Start at login" })).not.toBeInTheDocument();
    const trial = within(screen.getByRole("region", { name: "Try your launcher shortcut" }));
    expect(trial.getByRole("status")).toHaveTextContent("Press Super+Space and type 12 × 8. Press Esc to return.");
    // A trial finished for another chord starts anew.
    expect(fake().state.stored.get(TRIAL_KEY)).toBe("");

    await emit("launcher-shortcut-opened");
    expect(fake().state.stored.get(TRIAL_KEY)).toBe("opened:Super+Space");
    act(() => void window.dispatchEvent(new StorageEvent("storage", { key: TRIAL_KEY, newValue: "done:Super+Space" })));
    expect(trial.getByRole("status")).toHaveTextContent("Your shortcut worked. 12 × 8 = 96.");

    fireEvent.click(trial.getByRole("button", { name: "Choose another shortcut" }));
    await act(async () => void fireEvent.click(trial.getByRole("button", { name: "Record shortcut" })));
    await act(async () => void fireEvent.keyDown(window, { key: " ", code: "Space", altKey: true }));
    expect(callsOf("utility_update_settings").at(-1)?.args).toEqual({ input: { shortcuts: { hotkey: "Alt+Space" } } });
    expect(trial.getByRole("button", { name: "Choose another shortcut" })).toBeInTheDocument();
    expect(trial.getByRole("status")).toHaveTextContent("Press Alt+Space and type 12 × 8.");
    expect(fake().state.stored.get(TRIAL_KEY)).toBe("");
  });

  it("refuses a taken chord for the launcher and reports a shortcut the system refused", async () => {
    serveSettings(record({ launcherShortcutError: "⌘ Space is used by another app." }));
    render(<LauncherPreferences onboarding />);
    await settle();
    const trial = within(screen.getByRole("region", { name: "Try your launcher shortcut" }));
    expect(trial.getByRole("alert")).toHaveTextContent("⌘ Space is used by another app.");
    expect(trial.queryByRole("status")).not.toBeInTheDocument();
    fireEvent.click(trial.getByRole("button", { name: "Choose another shortcut" }));
    await act(async () => void fireEvent.click(trial.getByRole("button", { name: "Record shortcut" })));
    await act(async () => void fireEvent.keyDown(window, { key: "k", code: "KeyK", metaKey: true }));
    expect(screen.getAllByRole("alert").at(-1)).toHaveTextContent("Already assigned to Show actions. Clear its binding first.");
    expect(callsOf("utility_update_settings")).toHaveLength(0);
  });

  it("says when the launcher has no shortcut", async () => {
    serveSettings(record({ shortcuts: { hotkey: "" } }));
    render(<LauncherPreferences onboarding />);
    await settle();
    expect(screen.getByText("The launcher has no shortcut assigned.")).toBeInTheDocument();
  });
});

describe("CalculatorHatchling", () => {
  it.each([
    ["the tour's launcher step after opening by shortcut", "launcher", "opened:Super+Space", true, "done:Super+Space"],
    ["another tour step", "complete", "opened:Super+Space", false, "opened:Super+Space"],
    ["a launcher opened otherwise", "launcher", "", false, ""],
  ])("%s", (_, step, trial, shown, after) => {
    fake().state.stored.set("kova-desktop-welcome", step);
    fake().state.stored.set(TRIAL_KEY, trial);
    const { container } = render(<CalculatorHatchling />);
    expect(container.querySelector(".calculator-hatch.sign-in-hatchling") !== null).toBe(shown);
    expect(fake().state.stored.get(TRIAL_KEY)).toBe(after);
  });
});

describe("DesktopSettings", () => {
  it("closes on Escape, but not on the Escape that cancels a recording", async () => {
    serveSettings(record());
    fake().state.handlers.set("update_status", () => ({ phase: "current", installed: "0.1.1", latest: null, checkedAt: null }));
    render(<DesktopSettings />);
    await settle();
    expect(screen.getByRole("heading", { level: 1, name: "Desktop settings" })).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Software updates" })).toHaveTextContent("Up to date · 0.1.1");

    fireEvent.click(screen.getByRole("button", { name: "Keyboard shortcuts" }));
    fireEvent.click(screen.getByRole("button", { name: "Edit Open launcher" }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Record open launcher" })));
    await act(async () => void fireEvent.keyDown(window, { key: "Escape", code: "Escape" }));
    expect(fake().state.closed).toBe(0);
    expect(screen.getByRole("button", { name: "Record open launcher" })).toBeInTheDocument();
    await act(async () => void fireEvent.keyDown(window, { key: "Escape", code: "Escape" }));
    expect(fake().state.closed).toBe(1);
  });

  it("shows a failed update status without breaking", async () => {
    serveSettings(record());
    render(<DesktopSettings />);
    await settle();
    const updates = within(screen.getByRole("region", { name: "Software updates" }));
    fireEvent.click(updates.getByRole("button", { name: "Software updates" }));
    await settle();
    expect(updates.getByRole("alert")).toHaveTextContent("Could not open software updates.");
  });
});
