import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A fake core behind the components' one link to the shell.
const core = vi.hoisted(() => {
  const state = {
    desktop: true,
    calls: [] as { command: string; args: { input: { id: string; active: boolean } } }[],
    fail: null as null | ((active: boolean) => string | null),
    hold: null as null | Promise<void>,
  };
  return {
    state,
    isDesktop: () => state.desktop,
    invoke: async (command: string, args: { input: { id: string; active: boolean } }) => {
      state.calls.push({ command, args });
      if (state.hold) await state.hold;
      const failure = state.fail?.(args.input.active);
      if (failure) throw failure;
      return null;
    },
  };
});
vi.mock("./core", async () => ({ ...core, errorText: (await import("../desktop/errorText")).errorText }));

import { RECORDING_LIMIT_MS, ShortcutRecorder, TIMED_OUT } from "./ShortcutRecorder";

const { state } = core;
const sessions = () => state.calls.map((call) => call.args.input);

beforeEach(() => {
  state.desktop = true;
  state.calls.length = 0;
  state.fail = null;
  state.hold = null;
});
afterEach(() => vi.useRealTimers());

async function startRecording(props: Partial<Parameters<typeof ShortcutRecorder>[0]> = {}) {
  const onChange = vi.fn();
  const view = render(<ShortcutRecorder value="Super+Space" onChange={onChange} {...props} />);
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: props.label && props.label !== "Global shortcut" ? `Record ${props.label.toLowerCase()}` : "Record shortcut" }));
  });
  return { onChange, view };
}

const key = (init: KeyboardEventInit) => act(async () => void fireEvent.keyDown(window, init));

describe("ShortcutRecorder", () => {
  it("records a chord between a paired start and end of the core's session", async () => {
    const { onChange } = await startRecording();
    const field = screen.getByRole("button", { name: "Cancel shortcut recording" });
    expect(field).toHaveFocus();
    expect(field).toHaveTextContent("Press your shortcut…");
    expect(screen.getByText("Hold modifiers, then press a key. Click the field to cancel or press Esc to cancel.")).toBeInTheDocument();

    await key({ key: "Meta", code: "MetaLeft", metaKey: true });
    await key({ key: "r", code: "KeyR", metaKey: true, altKey: true });
    expect(onChange).toHaveBeenCalledWith("Alt+Super+R");
    const [start, end] = sessions();
    expect(start).toMatchObject({ active: true });
    expect(end).toEqual({ id: start!.id, active: false });
    expect(state.calls.every((call) => call.command === "utility_shortcut_recording")).toBe(true);
  });

  it.each([
    ["a plain key", { key: "r", code: "KeyR" }, false, "Hold Command, Control, or Option with another key."],
    ["Shift and a letter for a tool key", { key: "R", code: "KeyR", shiftKey: true }, true, "Press a letter, number, or a key with Command, Control, or Option."],
    ["a reserved chord", { key: "q", code: "KeyQ", metaKey: true }, false, "That shortcut belongs to macOS. Choose another combination."],
  ])("refuses %s and goes on recording", async (_, init, allowToolKey, message) => {
    const { onChange } = await startRecording({ allowToolKey, label: "Rectangle tool", defaultValue: "R", value: "R" });
    await key(init);
    expect(screen.getByRole("alert")).toHaveTextContent(message);
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Cancel shortcut recording" })).toBeInTheDocument();
    await key({ key: "g", code: "KeyG", altKey: allowToolKey ? false : true });
    expect(onChange).toHaveBeenCalledWith(allowToolKey ? "G" : "Alt+G");
  });

  it("takes Escape before the page's own handlers and then calls onEscape", async () => {
    const onEscape = vi.fn();
    const pageHandler = vi.fn();
    window.addEventListener("keydown", pageHandler);
    const { onChange } = await startRecording({ onEscape });
    expect(screen.getByText("Esc to close")).toBeInTheDocument();
    await key({ key: "Escape", code: "Escape" });
    window.removeEventListener("keydown", pageHandler);
    expect(pageHandler).not.toHaveBeenCalled();
    expect(onEscape).toHaveBeenCalledTimes(1);
    expect(onChange).not.toHaveBeenCalled();
    expect(sessions().map((s) => s.active)).toEqual([true, false]);
  });

  it("times out after 15 seconds and ends the core's session", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { onChange } = await startRecording();
    await act(async () => void vi.advanceTimersByTime(RECORDING_LIMIT_MS - 1));
    expect(screen.getByRole("button", { name: "Cancel shortcut recording" })).toBeInTheDocument();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(screen.getByRole("alert")).toHaveTextContent(TIMED_OUT);
    expect(screen.getByRole("button", { name: "Record shortcut" })).toHaveTextContent("Super+Space");
    expect(sessions().map((s) => s.active)).toEqual([true, false]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it.each([
    ["the window loses focus", () => fireEvent.blur(window)],
    ["the field is clicked again", () => fireEvent.click(screen.getByRole("button", { name: "Cancel shortcut recording" }))],
    ["the field loses focus", () => fireEvent.blur(screen.getByRole("button", { name: "Cancel shortcut recording" }))],
  ])("ends without a change when %s", async (_, act_) => {
    const { onChange } = await startRecording();
    await act(async () => void act_());
    expect(screen.getByRole("button", { name: "Record shortcut" })).toBeInTheDocument();
    expect(sessions().map((s) => s.active)).toEqual([true, false]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("ends the session it began when it goes away while the start is in flight", async () => {
    let release!: () => void;
    state.hold = new Promise((resolve) => (release = resolve));
    const onChange = vi.fn();
    const view = render(<ShortcutRecorder value="" onChange={onChange} />);
    fireEvent.click(screen.getByRole("button", { name: "Record shortcut" }));
    expect(screen.getByText("Preparing…")).toBeInTheDocument();
    view.unmount();
    state.hold = null;
    await act(async () => release());
    await vi.waitFor(() => expect(sessions()).toHaveLength(2));
    const [start, end] = sessions();
    expect(end).toEqual({ id: start!.id, active: false });
  });

  it("shows a failed start and a failed end; a chord whose end failed is not passed on", async () => {
    state.fail = (active) => (active ? "Recording is busy." : null);
    const onChange = vi.fn();
    render(<ShortcutRecorder value="" onChange={onChange} />);
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Record shortcut" })));
    expect(screen.getByRole("alert")).toHaveTextContent("Recording is busy.");
    expect(screen.getByRole("button", { name: "Record shortcut" })).toHaveTextContent("Unassigned");

    state.fail = (active) => (active ? null : "Could not resume shortcuts.");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Record shortcut" })));
    await key({ key: "k", code: "KeyK", ctrlKey: true });
    expect(screen.getByRole("alert")).toHaveTextContent("Could not resume shortcuts.");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("records outside the desktop shell without asking the core", async () => {
    state.desktop = false;
    const { onChange } = await startRecording();
    await key({ key: "k", code: "KeyK", ctrlKey: true, shiftKey: true });
    expect(onChange).toHaveBeenCalledWith("Control+Shift+K");
    expect(state.calls).toEqual([]);
  });

  it("names its controls by the label and offers Clear and Reset", () => {
    const onChange = vi.fn();
    const { rerender } = render(
      <ShortcutRecorder label="Freehand tool" value="P" defaultValue="P" aliases={["X", "7"]} allowToolKey compact onChange={onChange} />,
    );
    expect(screen.getByText("Also X / 7")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Record freehand tool" })).toHaveTextContent("PChange");
    expect(screen.getByRole("button", { name: "Reset freehand tool" })).toBeDisabled();
    expect(screen.getByText("Click to record your own shortcut. Choose a combination unused by other apps.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Clear freehand tool" }));
    expect(onChange).toHaveBeenLastCalledWith("");

    rerender(<ShortcutRecorder label="Freehand tool" value="" defaultValue="P" aliases={["X", "7"]} allowToolKey compact onChange={onChange} />);
    expect(screen.queryByText("Also X / 7")).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Clear freehand tool" })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Reset freehand tool" }));
    expect(onChange).toHaveBeenLastCalledWith("P");
  });

  it("gives the launcher's default its own hint", () => {
    render(<ShortcutRecorder value="Super+Space" onChange={() => {}} />);
    expect(screen.getByText("Click to record keys. Try Super+Alt+Space if Super+Space is already in use.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Record shortcut" })).toHaveTextContent("Super+SpaceRecord shortcut");
  });
});
