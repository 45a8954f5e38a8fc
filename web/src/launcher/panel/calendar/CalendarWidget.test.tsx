import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../core", async () => (await import("../../../test/fakeCore")).fakeCoreModule());

import { callsOf, fakeCore, resetFakeCore } from "../../../test/fakeCore";
import { CalendarWidget, type CalendarWidgetProps } from "./CalendarWidget";

const { state } = fakeCore;

function today(hours: number, minutes = 0, dayOffset = 0): string {
  const d = new Date();
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + dayOffset, hours, minutes).toISOString();
}

const target = (uid: string) => ({ provider: "mac", calendarId: "mac:work", accountId: "this-mac", eventId: uid, occurrence: today(22) });

function localFeed() {
  return {
    permission: "granted",
    calendars: [{ id: "mac:work", name: "Work", account: "On this Mac", accountId: "", color: "#3a7bd5", primary: true, freeBusyOnly: false }],
    events: [
      {
        uid: "review",
        occurrence: today(22),
        calendarIds: ["mac:work"],
        title: "Budget review",
        start: today(22),
        end: today(23),
        allDay: false,
        links: ["https://meet.google.com/abc-defg-hij"],
        location: "Room 4",
        tentative: false,
        committed: 1,
        detailTargets: [target("review")],
        editTargets: [{ ...target("review"), version: "v1", recurring: 0, guests: true }],
        participants: { guests: [{ name: "Ana Lind", email: "ana@example.com", response: "accepted" }] },
        myResponse: "accepted",
        selfOrganizer: true,
      },
    ],
  };
}

function renderWidget(props: Partial<CalendarWidgetProps> = {}) {
  return render(
    <div className="side-panel">
      <CalendarWidget optionsMode={false} org={null} aiState="missing" travelMode={null} query="" actionsChord="" connectKova={() => {}} onCount={() => {}} {...props} />
    </div>,
  );
}

beforeEach(() => {
  // A fixed morning, so that the evening meeting is always still ahead.
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2024, 9, 28, 8, 0));
  resetFakeCore();
  localStorage.clear();
  state.handlers.set("launcher_mac_calendar_editing", (args) => (typeof args.enabled === "boolean" ? args.enabled : true));
  state.handlers.set("launcher_mac_calendar", () => localFeed());
});

afterEach(() => vi.useRealTimers());

describe("calendar widget", () => {
  it("without a workspace shows this computer's agenda and says Google Calendar is not connected", async () => {
    localStorage.setItem("kova-calendar-use-this-mac", "on");
    renderWidget();
    const agenda = await screen.findByRole("region", { name: "Three-day agenda" });
    expect(within(agenda).getByRole("group", { name: "Next appointment" })).toHaveTextContent("Budget review");
    expect(within(agenda).getByText(/Tomorrow/)).toBeInTheDocument();
    expect(agenda).toHaveTextContent("No appointments · Google Calendar not connected");
    expect(callsOf("launcher_mac_calendar")[0]!.args).toEqual({ requestAccess: false, choices: {} });
    expect(callsOf("launcher_calendar")).toHaveLength(0);
  });

  it("opens the details beside a row and edits the event through the dialog", async () => {
    localStorage.setItem("kova-calendar-use-this-mac", "on");
    state.handlers.set("launcher_calendar_details", () => ({ title: "Budget review", end: today(23), notes: "Agenda: numbers <script>x()</script> https://example.com/doc.", reminders: ["15 min before"], guests: [], partialGuests: 0, recurring: 0, availability: "Busy" }));
    state.handlers.set("launcher_calendar_mutate", () => ({ ok: true }));
    renderWidget();
    const row = await screen.findByRole("button", { name: /^Budget review, .*With Ana Lind \(Accepted\)/ });
    fireEvent.click(row);
    const reader = await screen.findByRole("dialog", { name: "Budget review" });
    await waitFor(() => expect(reader).toHaveTextContent("Reminders 15 min before"));
    expect(callsOf("launcher_calendar_details")[0]!.args).toEqual({ target: target("review"), choices: {} });
    const description = within(reader).getByLabelText("Invitation description");
    expect(description.querySelector("script")).toBeNull();
    expect(within(description).getByRole("link", { name: "https://example.com/doc" })).toBeInTheDocument();

    fireEvent.contextMenu(row);
    fireEvent.click(screen.getByRole("menuitem", { name: "Edit event…" }));
    const dialog = screen.getByRole("dialog", { name: "Edit meeting" });
    fireEvent.change(within(dialog).getByLabelText("Title"), { target: { value: "Budget review Q4" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.getByText("Event updated.")).toBeInTheDocument());
    expect(callsOf("launcher_calendar_mutate")[0]!.args).toEqual({
      org: null,
      input: { action: "edit", target: expect.objectContaining({ eventId: "review", version: "v1" }), changes: { title: "Budget review Q4" } },
    });
    expect(callsOf("launcher_mac_calendar").length).toBeGreaterThan(1);
  });

  it("before its details arrive, the reader says when only the visible guests are listed", async () => {
    localStorage.setItem("kova-calendar-use-this-mac", "on");
    const feed = localFeed();
    feed.events[0]!.participants = { guests: [{ name: "Ana Lind", email: "ana@example.com", response: "accepted" }], partial: true } as never;
    state.handlers.set("launcher_mac_calendar", () => feed);
    let answer: (details: unknown) => void = () => {};
    state.handlers.set("launcher_calendar_details", () => new Promise((resolve) => (answer = resolve)));
    renderWidget();
    fireEvent.click(await screen.findByRole("button", { name: /^Budget review, / }));
    const reader = await screen.findByRole("dialog", { name: "Budget review" });
    expect(reader).toHaveTextContent("Only visible guests are listed");
    await act(async () => answer({ title: "Budget review", end: today(23), notes: "", reminders: [], guests: [], partialGuests: 1, recurring: 0, availability: "Busy" }));
    await waitFor(() => expect(reader).not.toHaveTextContent("Only visible guests are listed"));
  });

  it("a refused change stays in the dialog", async () => {
    localStorage.setItem("kova-calendar-use-this-mac", "on");
    state.handlers.set("launcher_calendar_mutate", () => {
      throw "The event changed. Refresh Calendar before trying again.";
    });
    renderWidget();
    fireEvent.contextMenu(await screen.findByRole("button", { name: /^Budget review, / }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Cancel meeting…" }));
    const dialog = screen.getByRole("dialog", { name: "Cancel meeting" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel meeting" }));
    expect(await within(dialog).findByRole("alert")).toHaveTextContent("The event changed. Refresh Calendar before trying again.");
  });

  it("with no calendar found on this computer, says which folder it reads them from", async () => {
    localStorage.setItem("kova-calendar-use-this-mac", "on");
    state.handlers.set("launcher_mac_calendar", () => ({ permission: "granted", folder: "/home/ana/.local/share/calendars", calendars: [], events: [] }));
    renderWidget();
    expect(await screen.findByText(/No calendars were found\./)).toHaveTextContent(
      "No calendars were found. Calendars on this computer are read from /home/ana/.local/share/calendars, one folder of .ics files for each calendar.",
    );
  });

  it("starts in its options until this computer's calendars are used", async () => {
    renderWidget();
    fireEvent.click(await screen.findByRole("button", { name: "Use calendars on this Mac" }));
    await screen.findByRole("region", { name: "Three-day agenda" });
    expect(callsOf("launcher_mac_calendar")[0]!.args).toEqual({ requestAccess: true, choices: {} });
    expect(localStorage.getItem("kova-calendar-use-this-mac")).toBe("on");
  });

  it("reads the workspace feed for the three days and lists its accounts in the options", async () => {
    state.handlers.set("launcher_calendar", () => ({
      status: "connected",
      ownerId: "o1",
      email: "me@example.com",
      accounts: [{ id: "a1", email: "me@example.com", status: "connected", readOnly: true, writeGranted: true, contactNamesGranted: true }],
      visibility: { ownerId: "o1", provider: "google", revision: 1, hiddenIds: [] },
      calendars: [{ id: "me@example.com", name: "me@example.com", color: "#4285f4", primary: true }],
      events: [],
      unavailableCalendarIds: [],
      occurrenceAliases: {},
    }));
    state.handlers.set("launcher_calendar_editing", () => ({}));
    renderWidget({ optionsMode: true, org: "org-1", aiState: "ready" });
    await screen.findByText("Connected");
    const range = callsOf("launcher_calendar")[0]!.args.range as { start: string; end: string };
    expect(new Date(range.end).getTime() - new Date(range.start).getTime()).toBeGreaterThanOrEqual(71 * 3_600_000);
    await act(async () => fireEvent.click(screen.getByRole("checkbox", { name: "Allow editing for me@example.com" })));
    expect(callsOf("launcher_calendar_editing")[0]!.args).toEqual({ org: "org-1", account: "a1", enabled: true });
    expect(screen.getByRole("checkbox", { name: /me@example.com/ , checked: true })).toBeInTheDocument();
  });
});
