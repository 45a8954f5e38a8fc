// Every modal dialog of the app, opened one by one: where the focus starts,
// that Tab stays inside, that Escape closes and Enter runs the default action
// (never the focused Cancel), and that the focus goes back to the opener.

import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState, type ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";

vi.mock("../launcher/core", async () => (await import("../test/fakeCore")).fakeCoreModule());

import { OverlayDialog } from "../chat/reply/OverlayDialog";
import { ClipboardGuide } from "../launcher/clipboard/ClipboardGuide";
import { ConfirmDialog } from "../launcher/clipboard/ConfirmDialog";
import { QuicklinkDialog } from "../launcher/links/QuicklinkDialog";
import { EventEditor } from "../launcher/panel/calendar/EventEditor";
import type { CalendarEvent } from "../launcher/panel/calendar/calendarTypes";
import { QuitDialog } from "../launcher/processes/QuitDialog";
import { SessionGuide } from "../launcher/shell/SessionGuide";
import { SnippetDialog } from "../launcher/snippets/SnippetDialog";
import { defaultSettings } from "../launcher/types";
import { ShortcutDialog } from "../shortcuts/ShortcutDialog";
import { callsOf, resetFakeCore } from "../test/fakeCore";
import { MediaDialog } from "../views/updates/MediaDialog";

interface Spies {
  close: Mock<() => void>;
  enter: Mock<(...args: unknown[]) => void>;
}

interface Case {
  name: string;
  /** The dialog's accessible name and role. */
  dialog: string;
  role?: "dialog" | "alertdialog";
  open: (spies: Spies) => ReactElement;
  /** The accessible name of the element that has the focus once it opens. */
  focused: string;
  /** Whether Enter has a default action there, and how to tell it ran. */
  enterRan?: (spies: Spies) => boolean;
}

const event: CalendarEvent = {
  id: "e1",
  title: "Budget review",
  start: "2026-03-02T09:00:00Z",
  end: "2026-03-02T10:00:00Z",
  allDay: false,
  committed: true,
  tentative: false,
  location: null,
  joinUrl: null,
  eventUrl: null,
  calendarIds: ["c1"],
  detailTargets: [],
  editTargets: [],
};
const process = { row: { pid: 20, version: 1, name: "server", cpu: 1, memoryBytes: 1024 }, port: null, force: false };
const shortcuts = { launcherEnabled: true, shortcuts: {} };

const CASES: Case[] = [
  {
    name: "quit process",
    dialog: "Quit server?",
    open: (s) => <QuitDialog target={process} busy={false} error="" onForce={() => {}} onCancel={s.close} onConfirm={s.enter} />,
    focused: "Cancel",
    enterRan: (s) => s.enter.mock.calls.length === 1,
  },
  {
    name: "force quit process",
    dialog: "Force quit server?",
    open: (s) => <QuitDialog target={{ ...process, force: true }} busy={false} error="" onForce={() => {}} onCancel={s.close} onConfirm={s.enter} />,
    focused: "Cancel",
    enterRan: (s) => s.enter.mock.calls.length === 1,
  },
  {
    name: "clipboard delete confirmation",
    dialog: "Delete clipboard item",
    role: "alertdialog",
    open: (s) => <ConfirmDialog label="Delete clipboard item" heading="Delete this item?" text="It goes." action="Delete" onConfirm={s.enter} onCancel={s.close} />,
    focused: "Cancel",
    enterRan: (s) => s.enter.mock.calls.length === 1,
  },
  {
    name: "saved-session guide",
    dialog: "Unlock your saved Kova session",
    open: (s) => <SessionGuide serviceHost="example.com" identifier="app.kova" busy={false} error="" onClose={s.close} onSignIn={() => {}} onUnlock={s.enter} />,
    focused: "Not now",
    enterRan: (s) => s.enter.mock.calls.length === 1,
  },
  {
    name: "clipboard guide",
    dialog: "Clipboard history & paste",
    open: (s) => (
      <ClipboardGuide settings={{ ...defaultSettings, pasteAvailable: true, capturePaused: false }} known save={async () => {}} markPrompted={() => {}} onClose={s.close} />
    ),
    focused: "Not now",
    // "Done" is the default: it closes the guide.
    enterRan: (s) => s.close.mock.calls.length === 1,
  },
  {
    name: "new quicklink",
    dialog: "Edit quicklink",
    open: (s) => <QuicklinkDialog link={{ id: "l1", name: "Wiki", target: "https://wiki.example.com" }} reload={async () => {}} onClose={s.close} setNotice={() => {}} setError={() => {}} />,
    focused: "Name",
    enterRan: () => callsOf("utility_link_save").length === 1,
  },
  {
    name: "save as snippet",
    dialog: "Save as Snippet",
    open: (s) => <SnippetDialog target={{ kind: "save", entry: { id: "c1" }, name: "greeting" }} onClose={s.close} onDone={s.enter} />,
    focused: "Snippet name",
    enterRan: () => callsOf("utility_save_snippet").length === 1,
  },
  {
    name: "delete snippet",
    dialog: "Delete snippet",
    open: (s) => <SnippetDialog target={{ kind: "delete", snippet: { id: "s1", name: "greeting" } as never }} onClose={s.close} onDone={s.enter} />,
    focused: "Cancel",
    enterRan: () => callsOf("utility_snippet_action").length === 1,
  },
  {
    name: "delete calendar event",
    dialog: "Delete event",
    open: (s) => <EventEditor mode="delete" event={event} target={{}} calendar={null} save={async () => s.enter()} onDone={() => {}} onClose={s.close} />,
    focused: "Keep event",
    enterRan: (s) => s.enter.mock.calls.length === 1,
  },
  {
    name: "edit calendar event",
    dialog: "Edit event",
    open: (s) => <EventEditor mode="edit" event={event} target={{}} calendar={null} save={async () => s.enter()} onDone={() => {}} onClose={s.close} />,
    focused: "Title",
    // Nothing changed yet: Enter has nothing to save.
    enterRan: (s) => s.enter.mock.calls.length === 0,
  },
  {
    name: "keyboard shortcuts",
    dialog: "Keyboard shortcuts",
    open: (s) => <ShortcutDialog settings={shortcuts} onSave={async () => {}} onClose={s.close} />,
    focused: "Done Esc",
  },
  {
    name: "release picture",
    dialog: "Screenshot of Search",
    open: (s) => <MediaDialog media={{ asset: "search.png", alt: "The search" }} feature="Search" onClose={s.close} />,
    focused: "Close",
  },
  {
    name: "chat overlay",
    dialog: "Workspace model",
    open: (s) => (
      <OverlayDialog name="Workspace model" close={s.close}>
        <button type="button">First</button>
        <button type="button">Second</button>
      </OverlayDialog>
    ),
    focused: "First",
  },
];

const spies = (): Spies => ({ close: vi.fn<() => void>(), enter: vi.fn<(...args: unknown[]) => void>() });

let opener: HTMLButtonElement;
beforeEach(() => {
  resetFakeCore();
  opener = document.createElement("button");
  opener.textContent = "Opener";
  document.body.append(opener);
  opener.focus();
});
afterEach(() => opener.remove());

function openDialog(entry: Case, s: Spies) {
  const view = render(entry.open(s));
  const dialog = screen.getByRole(entry.role ?? "dialog", { name: entry.dialog });
  return { view, dialog };
}

describe.each(CASES)("the $name dialog", (entry) => {
  it("opens modal with the focus on its first choice, and keeps Tab inside", () => {
    const s = spies();
    const { dialog } = openDialog(entry, s);
    expect(dialog.tagName).toBe("DIALOG");
    expect(dialog).toHaveAttribute("open");
    expect(dialog).toHaveAttribute("aria-modal", "true");
    expect(document.activeElement).toBe(screen.getByRole(document.activeElement?.tagName === "INPUT" ? "textbox" : "button", { name: entry.focused }));

    const stops = [...dialog.querySelectorAll<HTMLElement>("button:not(:disabled), input:not(:disabled), a[href], summary, [tabindex]:not([tabindex='-1'])")];
    stops.at(-1)!.focus();
    fireEvent.keyDown(stops.at(-1)!, { key: "Tab" });
    expect(document.activeElement).toBe(stops[0]);
    fireEvent.keyDown(stops[0]!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(stops.at(-1));
  });

  it("closes on Escape, and gives the focus back to the opener", () => {
    const s = spies();
    const { view } = openDialog(entry, s);
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    const outside = vi.fn();
    document.addEventListener("keydown", outside);
    fireEvent(document.activeElement!, escape);
    document.removeEventListener("keydown", outside);
    expect(s.close).toHaveBeenCalledTimes(1);
    // The window's own Escape (hiding the launcher) does not run as well.
    expect(outside).not.toHaveBeenCalled();
    view.unmount();
    expect(opener).toHaveFocus();
  });

  it.runIf(entry.enterRan)("runs its default action on Enter, even with the focus on Cancel", async () => {
    const s = spies();
    openDialog(entry, s);
    await act(async () => void fireEvent.keyDown(document.activeElement!, { key: "Enter" }));
    expect(entry.enterRan!(s)).toBe(true);
    if (entry.focused === "Cancel" || entry.focused === "Keep event") expect(s.close).not.toHaveBeenCalled();
  });
});

function QuitAsked({ confirm }: { confirm: (force: boolean) => void }) {
  const [target, setTarget] = useState(process);
  return (
    <QuitDialog target={target} busy={false} error="" onForce={() => setTarget({ ...target, force: true })} onCancel={() => {}} onConfirm={() => confirm(target.force)} />
  );
}

describe("a dialog at work", () => {
  it("keeps the keys after switching to force quit: the focus goes back to Cancel, and Enter forces", async () => {
    const confirm = vi.fn();
    render(<QuitAsked confirm={confirm} />);
    fireEvent.click(screen.getByRole("button", { name: "Force quit…" }));
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveFocus();
    await act(async () => void fireEvent.keyDown(document.activeElement!, { key: "Enter" }));
    expect(confirm).toHaveBeenCalledWith(true);
  });

  it("ignores Escape while it is busy", () => {
    const s = spies();
    render(<QuitDialog target={process} busy error="" onForce={() => {}} onCancel={s.close} onConfirm={s.enter} />);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(s.close).not.toHaveBeenCalled();
  });

  it("shows a failure inside itself, where it is not dimmed by the backdrop", async () => {
    const pageError = vi.fn();
    render(
      <QuicklinkDialog link={null} reload={async () => {}} onClose={() => {}} setNotice={() => {}} setError={pageError} />,
    );
    const { fakeCore } = await import("../test/fakeCore");
    fakeCore.state.handlers.set("utility_link_save", () => Promise.reject("Enter a web address or an absolute path."));
    fireEvent.change(screen.getByRole("textbox", { name: "Name" }), { target: { value: "Notes" } });
    fireEvent.change(screen.getByRole("textbox", { name: "URL or absolute path" }), { target: { value: "notes" } });
    await act(async () => void fireEvent.keyDown(screen.getByRole("textbox", { name: "Name" }), { key: "Enter" }));
    expect(screen.getByRole("dialog")).toContainElement(screen.getByRole("alert"));
    expect(screen.getByRole("alert")).toHaveTextContent("Enter a web address or an absolute path.");
    expect(pageError).not.toHaveBeenCalledWith("Enter a web address or an absolute path.");
  });
});
