// Reading both sources into one feed: the local calendars' answer, the
// workspace snapshot, merging copies of one event, and which calendars are
// shown.

import { isCalendarEventLink, isMeetingLink } from "./calendarLinks";
import { EMPTY_FEED, type CalendarEvent, type CalendarInfo, type EditTarget, type Feed, type GoogleSnapshot, type Visibility } from "./calendarTypes";

export const USE_THIS_MAC_KEY = "kova-calendar-use-this-mac";
export const MAC_VISIBILITY_KEY = "kova-calendar-visibility/this-mac";
const MAC_HIDDEN_KEY = "kova-calendar-hidden/this-mac";

/** Local midnight today to local midnight three days later. */
export function calendarRange(now: Date): { start: string; end: string; timeZone: string } {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 3);
  return { start: start.toISOString(), end: end.toISOString(), timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone };
}

/** The stored Mac choices: {"mac:…": shown}; older lists of hidden ids when the map is absent. */
export function readMacChoices(storage: Storage): Record<string, boolean> {
  const out: Record<string, boolean> = {};
  try {
    const stored = storage.getItem(MAC_VISIBILITY_KEY);
    if (stored !== null) {
      const value: unknown = JSON.parse(stored);
      if (value && typeof value === "object" && !Array.isArray(value))
        for (const [id, shown] of Object.entries(value)) if (id.startsWith("mac:") && typeof shown === "boolean") out[id] = shown;
      return out;
    }
    const hidden: unknown = JSON.parse(storage.getItem(MAC_HIDDEN_KEY) ?? "[]");
    if (Array.isArray(hidden)) for (const id of hidden) if (typeof id === "string" && id.startsWith("mac:")) out[id] = false;
  } catch {
    // A damaged entry shows every calendar.
  }
  return out;
}

const text = (value: unknown): string | null => (typeof value === "string" ? value : null);

function macTargets(list: unknown): EditTarget[] {
  return Array.isArray(list) ? list.filter((t): t is EditTarget => Boolean(t) && typeof t === "object") : [];
}

/** The local calendars' answer as a feed. */
export function convertMacFeed(answer: Record<string, unknown>): Feed {
  const calendars = Array.isArray(answer.calendars) ? (answer.calendars as CalendarInfo[]) : [];
  const events: CalendarEvent[] = [];
  for (const raw of Array.isArray(answer.events) ? (answer.events as Record<string, unknown>[]) : []) {
    const links = Array.isArray(raw.links) ? raw.links.filter((l): l is string => typeof l === "string") : [];
    let location = text(raw.location);
    if (location && /^[a-z][a-z0-9+.-]*:\/\//i.test(location.trim())) location = null;
    const title = text(raw.title) ?? "Busy";
    const start = text(raw.start) ?? "";
    const end = text(raw.end) ?? "";
    const allDay = raw.allDay === true;
    events.push({
      id: JSON.stringify([raw.uid, raw.occurrence]),
      title,
      start,
      end,
      allDay,
      committed: raw.committed === 1 || raw.committed === true,
      tentative: raw.tentative === true,
      location,
      joinUrl: links.find(isMeetingLink) ?? null,
      eventUrl: links.find(isCalendarEventLink) ?? null,
      calendarIds: Array.isArray(raw.calendarIds) ? (raw.calendarIds as string[]) : [],
      purpose: text(raw.purpose) ?? undefined,
      participants: raw.participants as CalendarEvent["participants"],
      selfOrganizer: typeof raw.selfOrganizer === "boolean" ? raw.selfOrganizer : undefined,
      myResponse: text(raw.myResponse) ?? undefined,
      detailTargets: macTargets(raw.detailTargets),
      editTargets: macTargets(raw.editTargets).map((t) => ({ ...t, original: { title, start, end, allDay, location } })),
    });
  }
  return { ...EMPTY_FEED, calendars, events };
}

/** Local calendars of a connected workspace account are dropped, with their events. */
export function withoutSyncedAccounts(feed: Feed, connectedEmails: string[]): Feed {
  const emails = new Set(connectedEmails.map((e) => e.toLowerCase()));
  if (emails.size === 0) return feed;
  const droppedAccounts = new Set(
    feed.calendars.filter((c) => emails.has((c.account ?? "").toLowerCase()) || emails.has(c.name.toLowerCase())).map((c) => c.account ?? c.id),
  );
  const dropped = new Set(feed.calendars.filter((c) => droppedAccounts.has(c.account ?? c.id)).map((c) => c.id));
  return {
    ...feed,
    calendars: feed.calendars.filter((c) => !dropped.has(c.id)),
    events: feed.events.filter((e) => e.calendarIds.some((id) => !dropped.has(id))),
  };
}

const isBusyTitle = (title: string) => ["busy", "private event"].includes(title.toLowerCase());

function mergeCopies(a: CalendarEvent, b: CalendarEvent): CalendarEvent {
  let preferred = a;
  let other = b;
  if (isBusyTitle(a.title) && !isBusyTitle(b.title)) [preferred, other] = [b, a];
  else if (isBusyTitle(a.title) === isBusyTitle(b.title) && !a.committed && b.committed) [preferred, other] = [b, a];
  return {
    ...preferred,
    detailTargets: [...preferred.detailTargets, ...other.detailTargets],
    editTargets: [...a.editTargets, ...b.editTargets],
    joinUrl: preferred.joinUrl ?? a.joinUrl ?? b.joinUrl,
    eventUrl: preferred.eventUrl ?? a.eventUrl ?? b.eventUrl,
    location: preferred.location ?? a.location ?? b.location,
    calendarIds: [...new Set([...a.calendarIds, ...b.calendarIds])],
  };
}

/** Both feeds as one: calendars by id, copies of an event merged, events by start. */
export function mergeFeeds(feeds: Feed[]): Feed {
  const calendars = new Map<string, { calendar: CalendarInfo; available: boolean }>();
  const events = new Map<string, CalendarEvent>();
  const readable = new Set<string>();
  for (const feed of feeds)
    for (const c of feed.calendars) if (!c.freeBusyOnly && !feed.unavailableCalendarIds.includes(c.id)) readable.add(c.id);
  for (const feed of feeds) {
    const unavailable = new Set(feed.unavailableCalendarIds);
    for (const c of feed.calendars) {
      const available = !unavailable.has(c.id);
      const kept = calendars.get(c.id);
      if (
        !kept ||
        (available && !kept.available) ||
        (kept.calendar.freeBusyOnly && !c.freeBusyOnly) ||
        (c.primary && !kept.calendar.primary && !c.freeBusyOnly)
      )
        calendars.set(c.id, { calendar: c, available: available || Boolean(kept?.available) });
    }
    const busyOnly = new Set(feed.calendars.filter((c) => c.freeBusyOnly).map((c) => c.id));
    for (const raw of feed.events) {
      const event = { ...raw, id: feed.occurrenceAliases[raw.id] ?? raw.id };
      if (event.calendarIds.length > 0 && event.calendarIds.every((id) => busyOnly.has(id) && readable.has(id))) continue;
      const kept = events.get(event.id);
      events.set(event.id, kept ? mergeCopies(kept, event) : event);
    }
  }
  const sorted = [...events.values()].sort((a, b) => startTime(a) - startTime(b));
  return {
    calendars: [...calendars.values()].map((k) => k.calendar),
    events: sorted,
    unavailableCalendarIds: [...calendars.values()].filter((k) => !k.available).map((k) => k.calendar.id),
    occurrenceAliases: {},
  };
}

/** Milliseconds of an event's start (all-day dates at local midnight). */
export function startTime(event: Pick<CalendarEvent, "start" | "allDay">): number {
  return parseEventTime(event.start, event.allDay);
}

export function parseEventTime(value: string, allDay: boolean): number {
  if (allDay || /^\d{4}-\d{2}-\d{2}$/.test(value)) {
    const [y, m, d] = value.slice(0, 10).split("-").map(Number);
    return new Date(y!, m! - 1, d!).getTime();
  }
  return new Date(value).getTime();
}

/** Whether a calendar is shown: Mac choices, or the workspace's visibility record. */
export function isShown(id: string, macChoices: Record<string, boolean>, visibility: Visibility | null, hiddenIds: Set<string>): boolean {
  if (id.startsWith("mac:")) return macChoices[id] !== false;
  if (!visibility || visibility.provider !== "google") return false;
  return !hiddenIds.has(id);
}

/** The snapshot's feed fields, or the empty feed for anything else. */
export function snapshotFeed(snapshot: GoogleSnapshot | null): Feed {
  if (!snapshot || snapshot.status !== "connected") return EMPTY_FEED;
  return {
    calendars: Array.isArray(snapshot.calendars) ? snapshot.calendars : [],
    events: Array.isArray(snapshot.events) ? snapshot.events : [],
    unavailableCalendarIds: Array.isArray(snapshot.unavailableCalendarIds) ? snapshot.unavailableCalendarIds : [],
    occurrenceAliases: snapshot.occurrenceAliases && typeof snapshot.occurrenceAliases === "object" ? snapshot.occurrenceAliases : {},
  };
}
