import { describe, expect, it } from "vitest";
import { conflicts, countdownText, nextAppointment, trips } from "./agenda";
import { convertMacFeed, mergeFeeds, withoutSyncedAccounts } from "./calendarFeed";
import { directionsUrl, isMeetingLink, joinLabel } from "./calendarLinks";
import type { CalendarEvent, Feed } from "./calendarTypes";
import { changesFrom } from "./EventEditor";

const at = (hh: number, mm = 0, day = 0) => new Date(2024, 9, 28 + day, hh, mm).toISOString();

function event(id: string, start: string, end: string, more: Partial<CalendarEvent> = {}): CalendarEvent {
  return {
    id,
    title: id,
    start,
    end,
    allDay: false,
    committed: true,
    tentative: false,
    location: null,
    joinUrl: null,
    eventUrl: null,
    calendarIds: ["c"],
    detailTargets: [],
    editTargets: [],
    ...more,
  };
}

const feed = (events: CalendarEvent[], calendars: Feed["calendars"] = [{ id: "c", name: "C", color: "#112233" }]): Feed => ({
  calendars,
  events,
  unavailableCalendarIds: [],
  occurrenceAliases: {},
});

describe("links", () => {
  it("tells meetings by service and path", () => {
    const cases: [string, boolean][] = [
      ["https://meet.google.com/abc-defg-hij", true],
      ["https://meet.google.com/landing", false],
      ["https://acme.zoom.us/j/123", true],
      ["https://zoom.us/pricing", false],
      ["https://teams.microsoft.com/l/meetup-join/19%3a", true],
      ["https://acme.webex.com/meet/ann", true],
      ["http://meet.google.com/abc-defg-hij", false],
      ["https://ann:pw@meet.google.com/abc-defg-hij", false],
    ];
    for (const [url, meeting] of cases) expect(isMeetingLink(url), url).toBe(meeting);
    expect(joinLabel("https://acme.zoom.us/j/1")).toBe("Join Zoom");
    expect(joinLabel("https://teams.live.com/meet/1")).toBe("Join Teams");
  });

  it("gives directions to places, not to online meetings", () => {
    expect(directionsUrl("Main Street 1")).toBe("https://www.google.com/maps?daddr=Main+Street+1");
    expect(directionsUrl("Zoom call")).toBeNull();
    expect(directionsUrl("tel:+1555")).toBeNull();
    expect(directionsUrl("B", { origin: "A", destination: "B" }, "transit")).toBe("https://maps.apple.com/?saddr=A&daddr=B&dirflg=r");
  });
});

describe("feeds", () => {
  it("reads local events with their links, targets and originals", () => {
    const converted = convertMacFeed({
      permission: "granted",
      calendars: [{ id: "mac:work", name: "Work", color: "#3a7bd5" }],
      events: [
        {
          uid: "u1",
          occurrence: "2024-10-28T13:00:00.000Z",
          calendarIds: ["mac:work"],
          title: "Review",
          start: "2024-10-28T13:00:00.000Z",
          end: "2024-10-28T14:00:00.000Z",
          allDay: false,
          links: ["https://calendar.google.com/calendar/event?eid=1", "https://meet.google.com/abc-defg-hij"],
          location: "https://example.com/room",
          tentative: false,
          committed: 1,
          detailTargets: [{ provider: "mac" }],
          editTargets: [{ provider: "mac", version: "v" }],
        },
      ],
    });
    const [e] = converted.events;
    expect(e!.id).toBe(JSON.stringify(["u1", "2024-10-28T13:00:00.000Z"]));
    expect(e!.joinUrl).toBe("https://meet.google.com/abc-defg-hij");
    expect(e!.eventUrl).toBe("https://calendar.google.com/calendar/event?eid=1");
    expect(e!.location).toBeNull();
    expect(e!.committed).toBe(true);
    expect(e!.editTargets[0]!.original).toEqual({ title: "Review", start: e!.start, end: e!.end, allDay: false, location: null });
  });

  it("shows a workspace account synced into this computer once", () => {
    const local = feed([event("local", at(9), at(10), { calendarIds: ["mac:ann"] }), event("own", at(11), at(12), { calendarIds: ["mac:home"] })], [
      { id: "mac:ann", name: "Work", account: "Ann@Example.com", color: "#111111" },
      { id: "mac:home", name: "Home", color: "#222222" },
    ]);
    const kept = withoutSyncedAccounts(local, ["ann@example.com"]);
    expect(kept.calendars.map((c) => c.id)).toEqual(["mac:home"]);
    expect(kept.events.map((e) => e.id)).toEqual(["own"]);
  });

  it("merges copies of one event and drops busy-only events of calendars readable in another feed", () => {
    const busy = feed([event("x", at(9), at(10), { title: "Busy", calendarIds: ["shared"], committed: false }), event("y", at(12), at(13), { calendarIds: ["shared"] })], [
      { id: "shared", name: "Shared", color: "#000000", freeBusyOnly: true },
    ]);
    const full = feed([event("x", at(9), at(10), { title: "Planning", calendarIds: ["own"], detailTargets: [{ provider: "google" }] })], [
      { id: "own", name: "Own", color: "#000000" },
    ]);
    const merged = mergeFeeds([busy, { ...full, calendars: [...full.calendars, { id: "shared", name: "Shared", color: "#000000" }] }]);
    const x = merged.events.find((e) => e.id === "x")!;
    expect(x.title).toBe("Planning");
    expect(x.calendarIds.sort()).toEqual(["own"]);
    expect(merged.events.map((e) => e.id)).toEqual(["x"]);
  });
});

describe("agenda", () => {
  const now = new Date(2024, 9, 28, 8, 0).getTime();

  it("gives a trip between back-to-back meetings at two addresses, none for online or vague places", () => {
    const list = [
      event("a", at(9), at(10), { location: "Main Street 1" }),
      event("b", at(10, 30), at(11), { location: "Station Road 2" }),
      event("c", at(12), at(13), { location: "Zoom" }),
      event("d", at(14), at(15), { location: "TBD" }),
    ];
    const found = trips(list, now, () => true);
    expect([...found.keys()]).toEqual(["b"]);
    expect(found.get("b")).toMatchObject({ origin: "Main Street 1", destination: "Station Road 2" });
    const same = [event("a", at(9), at(10), { location: "Main Street 1" }), event("b", at(11), at(12), { location: "X 1" }), event("c", at(11), at(12), { location: "Y 2" })];
    expect(trips(same, now, () => true).size).toBe(0);
  });

  it("puts a confirmed call starting soon up next and offers to rejoin the running one", () => {
    const running = event("run", new Date(now - 20 * 60_000).toISOString(), new Date(now + 40 * 60_000).toISOString(), { joinUrl: "https://meet.google.com/aaa-bbbb-ccc" });
    const soon = event("soon", new Date(now + 4 * 60_000).toISOString(), new Date(now + 34 * 60_000).toISOString(), { joinUrl: "https://meet.google.com/ddd-eeee-fff" });
    const { next, rejoin } = nextAppointment([running, soon], now, () => true);
    expect(next?.id).toBe("soon");
    expect(rejoin?.id).toBe("run");
  });

  it("counts down in minutes, hours and days", () => {
    const cases: [number, string][] = [
      [-5, "In progress"],
      [25, "In 25 min"],
      [90, "In 1h 30m"],
      [120, "In 2h"],
      [26 * 60, "In 1d 2h"],
    ];
    for (const [minutes, text] of cases) {
      const start = new Date(now + minutes * 60_000).toISOString();
      expect(countdownText(event("e", start, new Date(now + (minutes + 30) * 60_000).toISOString()), now)).toBe(text);
    }
  });

  it("finds overlaps on both sides", () => {
    const found = conflicts([event("a", at(9), at(10)), event("b", at(9, 30), at(11)), event("c", at(11), at(12))]);
    expect(found.get("a")).toEqual([{ event: expect.objectContaining({ id: "b" }), minutes: 30 }]);
    expect(found.get("b")!.map((c) => c.event.id)).toEqual(["a"]);
    expect(found.has("c")).toBe(false);
  });

  it("saves an all-day event's last day as the day after", () => {
    const original = { title: "Trip", location: "", start: "2024-10-28", end: "2024-10-30" };
    expect(changesFrom(original, { ...original, end: "2024-10-31" }, true, "2024-10-28", "2024-10-31")).toEqual({
      allDay: true,
      start: "2024-10-28",
      end: "2024-11-01",
    });
    expect(changesFrom(original, { ...original, title: "  " }, true, "", "")).toBeNull();
    expect(changesFrom(original, { ...original, title: " Trip home " }, true, "", "")).toEqual({ title: "Trip home" });
  });
});
