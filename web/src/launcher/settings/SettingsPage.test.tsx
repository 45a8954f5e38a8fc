import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core", async () => (await import("../../test/fakeCore")).fakeCoreModule());
vi.mock("../../capture/core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { callsOf, fakeCore, resetFakeCore } from "../../test/fakeCore";
import { defaultSettings, type UtilitySettings } from "../types";
import { SettingsPage, type SettingsPageProps } from "./SettingsPage";

const { state } = fakeCore;

const stored: UtilitySettings = {
  ...defaultSettings,
  launcherEnabled: true,
  launchAtLogin: false,
  capturePaused: false,
  pasteAvailable: true,
  calendarTravelMode: "walking",
  caffeinateIconStyle: "monochrome",
  shortcuts: { hotkey: "Alt+Space" },
};

function setup(overrides: Partial<SettingsPageProps> = {}) {
  const save = vi.fn(async () => {});
  const props: SettingsPageProps = {
    desktop: true,
    settings: stored,
    status: "ready",
    reload: vi.fn(),
    save,
    setNotice: vi.fn(),
    request: { section: "overview", serial: 0 },
    workspaceLabel: "ann@example.com",
    account: { id: "acct", email: "ann@example.com" },
    nameOf: (path) => (path === "kova:clipboard" ? "Clipboard History" : path),
    openClipboardGuide: vi.fn(),
    openSessionGuide: vi.fn(),
    showWorkspace: vi.fn(),
    hideLauncher: vi.fn(),
    ...overrides,
  };
  const view = render(<SettingsPage {...props} />);
  return { props, save, view };
}

const rowValue = (label: string) => {
  const row = screen.getByText(label).closest("button")!;
  return row.querySelector(".launcher-settings-row-value")!.textContent;
};

beforeEach(() => {
  resetFakeCore();
  state.handlers.set("launcher_learning", () => ({
    items: [
      { query: "clp", path: "kova:clipboard", state: "active", confirmations: 3, revision: 4 },
      { query: "trm", path: "/usr/share/applications/term.desktop", state: "forgotten", confirmations: null, revision: 2 },
      { query: "cl", path: "kova:clipboard", state: "pending", confirmations: 1, revision: 1 },
    ],
    undo: null,
  }));
  state.handlers.set("capture_status", () => ({
    ...{ screenRecordingAllowed: true, editing: false, retryEdit: false, editingName: null, canAnnotate: false, canRetry: false, shortcut: "", notice: "", error: "" },
    folder: "/home/ann/Pictures/Kova Captures",
    destination: { kind: "s3", bucket: "team-shots", region: "eu-west-1", endpoint: "" },
    stage: null,
    latest: null,
    location: null,
  }));
});

describe("before the settings arrive", () => {
  it.each([
    ["loading", "Loading launcher settings…"],
    ["error", "Retry settings"],
  ] as const)("reads %s", async (status, text) => {
    const { props } = setup({ status });
    expect(screen.getByText("Launcher settings")).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
    if (status === "error") {
      fireEvent.click(screen.getByRole("button", { name: "Retry settings" }));
      expect(props.reload).toHaveBeenCalled();
    }
  });
});

describe("overview", () => {
  it("shows each destination's value", async () => {
    setup();
    await waitFor(() => expect(rowValue("Learned shortcuts")).toBe("3"));
    expect(rowValue("Keyboard shortcuts")).toBe("Alt+Space");
    expect(rowValue("Clipboard & paste")).toBe("History & paste on");
    expect(rowValue("Screenshot settings")).toBe("Save folder");
    expect(rowValue("Calendar")).toBe("Accounts & travel");
    expect(rowValue("AI workspace")).toBe("ann@example.com");
  });

  it.each([
    [{ capturePaused: true }, "History off"],
    [{ capturePaused: false, pasteAvailable: false }, "History on"],
    [{ shortcuts: { hotkey: "" } }, "Unassigned"],
  ])("values follow the settings %o", (change, value) => {
    setup({ settings: { ...stored, ...change } });
    const label = "capturePaused" in change ? "Clipboard & paste" : "Keyboard shortcuts";
    expect(rowValue(label)).toBe(value);
  });

  it("reads Unavailable for learned shortcuts after a load error", async () => {
    state.handlers.set("launcher_learning", () => Promise.reject("Learning storage is busy."));
    setup();
    await waitFor(() => expect(rowValue("Learned shortcuts")).toBe("Unavailable"));
  });

  it("the clipboard row opens the clipboard guide instead of a section", () => {
    const { props } = setup();
    fireEvent.click(screen.getByText("Clipboard & paste"));
    expect(props.openClipboardGuide).toHaveBeenCalled();
    expect(screen.getByRole("heading", { name: "Launcher settings" })).toBeInTheDocument();
  });
});

describe("power switches", () => {
  it("switching the launcher off warns and saves nothing until Apply, then only that field", async () => {
    const { save, props } = setup();
    fireEvent.click(screen.getByRole("switch", { name: "Enable launcher" }));
    expect(screen.getByText(/^Turning off releases shortcuts/)).toBeInTheDocument();
    expect(save).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Apply" })));
    expect(save).toHaveBeenCalledExactlyOnceWith({ launcherEnabled: false });
    expect(props.setNotice).toHaveBeenCalledWith("Settings saved");
  });

  it("changing Start at login alone sends only launchAtLogin", async () => {
    const { save } = setup();
    fireEvent.click(screen.getByRole("switch", { name: "Start Kova at login" }));
    expect(screen.getByText("Unsaved startup changes")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Apply" })));
    expect(save).toHaveBeenCalledExactlyOnceWith({ launchAtLogin: true });
  });

  it("switching back to the stored value hides the bar", () => {
    setup();
    const toggle = screen.getByRole("switch", { name: "Enable launcher" });
    fireEvent.click(toggle);
    fireEvent.click(toggle);
    expect(screen.queryByRole("button", { name: "Apply" })).toBeNull();
  });

  it("a failed save shows its error at the foot and the switches return to the stored values", async () => {
    const save = vi.fn(async () => Promise.reject("Could not register the launcher shortcut."));
    setup({ save });
    fireEvent.click(screen.getByRole("switch", { name: "Start Kova at login" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Apply" })));
    expect(screen.getByRole("alert")).toHaveTextContent("Could not register the launcher shortcut.");
    expect(screen.getByRole("switch", { name: "Start Kova at login" })).not.toBeChecked();
  });

  it("ignores a second change while a save runs", async () => {
    let finish: () => void = () => {};
    const save = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    setup({ save });
    fireEvent.click(screen.getByText("Calendar"));
    fireEvent.click(screen.getByRole("radio", { name: "Transit" }));
    fireEvent.click(screen.getByRole("radio", { name: "Driving" }));
    expect(save).toHaveBeenCalledExactlyOnceWith({ calendarTravelMode: "transit" });
    await act(async () => finish());
  });
});

describe("sections", () => {
  it("opens on the screenshot section when asked; Back returns to the overview and focuses its row", async () => {
    setup({ request: { section: "screenshot", serial: 1 } });
    expect(screen.getByRole("heading", { name: "Screenshot settings" })).toBeInTheDocument();
    const back = screen.getByRole("button", { name: "Back to launcher settings" });
    expect(back).toHaveFocus();
    expect(back).toHaveTextContent("‹ Launcher settings");
    expect(await screen.findByText("/home/ann/Pictures/Kova Captures")).toBeInTheDocument();
    expect(screen.getByText("s3://team-shots/kova-captures/")).toBeInTheDocument();
    fireEvent.click(back);
    expect(screen.getByText("Screenshot settings").closest("button")).toHaveFocus();
  });

  it("the workspace section explains the keyring and opens the accounts", () => {
    const { props } = setup();
    fireEvent.click(screen.getByText("AI workspace"));
    expect(screen.getByText("Your conversations are private to you in the selected workspace.")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Explain Keychain access…"));
    fireEvent.click(screen.getByText("Manage accounts in Kova ↗"));
    expect(props.openSessionGuide).toHaveBeenCalled();
    expect(props.showWorkspace).toHaveBeenCalled();
  });
});

describe("capture destination", () => {
  async function openForm(account: SettingsPageProps["account"]) {
    setup({ request: { section: "screenshot", serial: 1 }, account });
    fireEvent.click(await screen.findByRole("button", { name: "Change…" }));
    return screen.getByRole("group", { name: "After finishing a capture" });
  }

  it("a workspace without an unlocked account cannot be saved", async () => {
    const form = await openForm(null);
    fireEvent.click(within(form).getByRole("radio", { name: "Kova workspace" }));
    expect(screen.getByText("Unlock your workspace in the launcher header to upload to Kova.")).toBeInTheDocument();
    expect(within(form).getByRole("button", { name: "Save preference" })).toBeDisabled();
  });

  it("saves S3 trimmed with its keys, and the keys start empty when the form reopens", async () => {
    state.handlers.set("capture_destination", () => null);
    const form = await openForm(null);
    expect(within(form).getByRole("textbox", { name: "Bucket" })).toHaveValue("team-shots");
    expect(within(form).getByRole("textbox", { name: "Region" })).toHaveValue("eu-west-1");
    fireEvent.change(within(form).getByRole("textbox", { name: "Bucket" }), { target: { value: " new-shots " } });
    fireEvent.change(within(form).getByRole("textbox", { name: "Access key ID" }), { target: { value: " AKIA1 " } });
    fireEvent.change(within(form).getByLabelText("Secret access key"), { target: { value: "s3cret " } });
    await act(async () => fireEvent.click(within(form).getByRole("button", { name: "Save preference" })));
    expect(callsOf("capture_destination").at(-1)!.args).toEqual({
      destination: { kind: "s3", bucket: "new-shots", region: "eu-west-1", endpoint: "" },
      keys: { accessKey: "AKIA1", secretKey: "s3cret" },
    });
    await waitFor(() => expect(screen.queryByRole("group", { name: "After finishing a capture" })).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Change…" }));
    expect(screen.getByRole("textbox", { name: "Access key ID" })).toHaveValue("");
    expect(screen.getByLabelText("Secret access key")).toHaveValue("");
  });

  it("a refused destination keeps the form open with the error", async () => {
    state.handlers.set("capture_destination", () => Promise.reject("The bucket could not be reached."));
    const form = await openForm({ id: "acct", email: "ann@example.com" });
    fireEvent.click(within(form).getByRole("radio", { name: "Copy to clipboard" }));
    await act(async () => fireEvent.click(within(form).getByRole("button", { name: "Save preference" })));
    expect(screen.getByRole("alert")).toHaveTextContent("The bucket could not be reached.");
    expect(screen.getByRole("group", { name: "After finishing a capture" })).toBeInTheDocument();
  });
});

describe("learned shortcuts", () => {
  it("lists states, filters by query and name, and forgets or allows with the revision", async () => {
    state.handlers.set("launcher_change_learning", () => ({ items: [], undo: null }));
    setup();
    await waitFor(() => expect(rowValue("Learned shortcuts")).toBe("3"));
    fireEvent.click(screen.getByText("Learned shortcuts"));
    expect(screen.getByText("Learned · 3 confirmations")).toBeInTheDocument();
    expect(screen.getByText("Paused · automatic learning is off for this query")).toBeInTheDocument();
    expect(screen.getByText("Learning 1/3")).toBeInTheDocument();
    fireEvent.change(screen.getByRole("searchbox", { name: "Filter learned shortcuts" }), { target: { value: "CLIPBOARD" } });
    expect(screen.getAllByRole("listitem")).toHaveLength(2);
    fireEvent.change(screen.getByRole("searchbox", { name: "Filter learned shortcuts" }), { target: { value: "nothing" } });
    expect(screen.getByText("No matching shortcuts")).toBeInTheDocument();
    fireEvent.change(screen.getByRole("searchbox", { name: "Filter learned shortcuts" }), { target: { value: "" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Allow learning for trm" })));
    expect(callsOf("launcher_change_learning").at(-1)!.args).toEqual({ input: { query: "trm", action: "allow", revision: 2 } });
    expect(screen.getByText("No learned shortcuts yet")).toBeInTheDocument();
  });

  it("a failed undo shows its error with Retry learning", async () => {
    state.handlers.set("launcher_learning", () => ({ items: [], undo: { token: "t1", kind: "forget", query: "clp", path: "kova:clipboard" } }));
    state.handlers.set("launcher_undo_learning", () => Promise.reject("That change can no longer be undone."));
    setup();
    await waitFor(() => expect(rowValue("Learned shortcuts")).toBe("None"));
    fireEvent.click(screen.getByText("Learned shortcuts"));
    await act(async () => fireEvent.click(await screen.findByRole("button", { name: "Undo learning change" })));
    expect(screen.getByRole("alert")).toHaveTextContent("That change can no longer be undone.");
    expect(screen.getByRole("button", { name: "Retry learning" })).toBeEnabled();
  });

  it("a failed change shows its error with Retry learning", async () => {
    state.handlers.set("launcher_change_learning", () => Promise.reject("That shortcut changed meanwhile."));
    setup();
    await waitFor(() => expect(rowValue("Learned shortcuts")).toBe("3"));
    fireEvent.click(screen.getByText("Learned shortcuts"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Forget shortcut clp" })));
    expect(screen.getByRole("alert")).toHaveTextContent("That shortcut changed meanwhile.");
    const loads = callsOf("launcher_learning").length;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry learning" })));
    expect(callsOf("launcher_learning").length).toBe(loads + 1);
  });
});
