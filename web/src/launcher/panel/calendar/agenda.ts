// The three-day agenda drawn from the merged feed: the days and their rows,
// time and guest texts, the next appointment with its countdown, schedule
// conflicts, trips between meetings and the query filter.

import { looksOnline, isMeetingLink } from "./calendarLinks";
import { parseEventTime } from "./calendarFeed";
import type { CalendarEvent, CalendarInfo, Guest, TravelMode } from "./calendarTypes";

const DAY = 86_400_000;

export const startMs = (e: CalendarEvent) => parseEventTime(e.start, e.allDay);
export const endMs = (e: CalendarEvent) => parseEventTime(e.end, e.allDay);

export function midnight(date: Date, offset = 0): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + offset);
}

export function isoDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export const timeText = (ms: number) => new Date(ms).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
export const shortDate = (ms: number) => new Date(ms).toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" });
export const longWeekday = (date: Date) => date.toLocaleDateString(undefined, { weekday: "long" });
export const monthDay = (date: Date) => date.toLocaleDateString(undefined, { month: "short", day: "numeric" });

/** "All day", or "9:00 AM–10:00 AM" with the end's date when it ends on another day. */
export function eventTimeText(event: CalendarEvent): string {
  if (event.allDay) return "All day";
  const start = startMs(event);
  const end = endMs(event);
  const otherDay = midnight(new Date(start)).getTime() !== midnight(new Date(end)).getTime();
  return `${timeText(start)}–${otherDay ? `${shortDate(end)} ` : ""}${timeText(end)}`;
}

export const RESPONSE_LABELS: Record<string, string> = { accepted: "Accepted", needsAction: "Awaiting reply", tentative: "Maybe", declined: "Declined" };
export const READER_LABELS: Record<string, string> = { accepted: "Yes", declined: "No", tentative: "Maybe", needsAction: "Awaiting reply" };

const guestName = (g: Guest) => g.name || g.email || "Guest";

export function guestSummary(event: CalendarEvent): string {
  const guests = event.participants?.guests ?? [];
  if (guests.length === 0) return "";
  const named = guests.slice(0, 2).map((g) => {
    const label = g.response ? RESPONSE_LABELS[g.response] : undefined;
    return label ? `${guestName(g)} (${label})` : guestName(g);
  });
  const more = guests.length > 2 ? ` +${guests.length - 2}` : "";
  return `With ${named.join(" and ")}${more}`;
}

export function statusText(event: CalendarEvent): string {
  const hasGuests = (event.participants?.guests.length ?? 0) > 0;
  if (event.selfOrganizer && hasGuests) return "You’re hosting";
  if (event.myResponse === "needsAction") return "You haven’t replied";
  if (event.myResponse === "tentative") return "You replied maybe";
  if (event.tentative && !event.selfOrganizer) return "Tentative";
  return "";
}

export interface AgendaDay {
  offset: number;
  date: Date;
  heading: string;
  allDay: CalendarEvent[];
  timed: CalendarEvent[];
}

function rowOrder(a: CalendarEvent, b: CalendarEvent): number {
  if (a.allDay !== b.allDay) return a.allDay ? -1 : 1;
  return startMs(a) - startMs(b) || endMs(a) - endMs(b) || a.title.localeCompare(b.title) || a.id.localeCompare(b.id);
}

export function onDay(event: CalendarEvent, day: Date): boolean {
  const from = midnight(day).getTime();
  const to = midnight(day, 1).getTime();
  if (event.allDay) return startMs(event) <= from && endMs(event) > from;
  return startMs(event) < to && endMs(event) > from;
}

export function agendaDays(events: CalendarEvent[], now: Date): AgendaDay[] {
  return [0, 1, 2].map((offset) => {
    const date = midnight(now, offset);
    const day = events.filter((e) => onDay(e, date)).sort(rowOrder);
    return {
      offset,
      date,
      heading: offset === 0 ? "Today" : offset === 1 ? "Tomorrow" : longWeekday(date),
      allDay: day.filter((e) => e.allDay),
      timed: day.filter((e) => !e.allDay),
    };
  });
}

/** Every pair of overlapping committed timed events, by id, with the overlap in minutes. */
export function conflicts(events: CalendarEvent[]): Map<string, { event: CalendarEvent; minutes: number }[]> {
  const out = new Map<string, { event: CalendarEvent; minutes: number }[]>();
  const timed = events.filter((e) => e.committed && !e.allDay).sort((a, b) => startMs(a) - startMs(b));
  for (let i = 0; i < timed.length; i++)
    for (let j = i + 1; j < timed.length; j++) {
      const a = timed[i]!;
      const b = timed[j]!;
      if (a.id === b.id || startMs(b) >= endMs(a)) continue;
      const minutes = Math.round((Math.min(endMs(a), endMs(b)) - startMs(b)) / 60_000);
      if (minutes <= 0) continue;
      out.set(a.id, [...(out.get(a.id) ?? []), { event: b, minutes }]);
      out.set(b.id, [...(out.get(b.id) ?? []), { event: a, minutes }]);
    }
  return out;
}

/** Countdown to an event without a travel estimate. */
export function countdownText(event: CalendarEvent, now: number): string {
  const minutes = Math.ceil((startMs(event) - now) / 60_000);
  if (minutes <= 0) return endMs(event) > now ? "In progress" : "Ended";
  if (minutes < 60) return `In ${minutes} min`;
  const days = Math.floor(minutes / 1440);
  const hours = Math.floor((minutes % 1440) / 60);
  if (days > 0) return `In ${days}d${hours ? ` ${hours}h` : ""}`;
  const rest = minutes % 60;
  return `In ${hours}h${rest ? ` ${rest}m` : ""}`;
}

export interface NextAppointment {
  next: CalendarEvent | null;
  rejoin: CalendarEvent | null;
}

const linkOf = (e: CalendarEvent) => e.joinUrl ?? null;
const confirmed = (e: CalendarEvent) => e.committed && !e.tentative;

export function nextAppointment(events: CalendarEvent[], now: number, readable: (e: CalendarEvent) => boolean): NextAppointment {
  const candidates = events.filter(
    (e) => !e.allDay && endMs(e) > now && readable(e) && (endMs(e) - startMs(e) < 12 * 3_600_000 || linkOf(e)),
  );
  const tie = (a: CalendarEvent, b: CalendarEvent) =>
    a.title.localeCompare(b.title) || (linkOf(a) ?? "").localeCompare(linkOf(b) ?? "") || endMs(a) - endMs(b);
  const current = candidates.filter((e) => startMs(e) <= now).sort((a, b) => startMs(b) - startMs(a) || tie(a, b));
  const upcoming = candidates.filter((e) => startMs(e) > now).sort((a, b) => startMs(a) - startMs(b) || tie(a, b));
  const currentWithLink = current.filter(linkOf);
  if (currentWithLink.length === 0) return { next: upcoming[0] ?? current[0] ?? null, rejoin: null };
  const f = currentWithLink.find(confirmed) ?? currentWithLink[0]!;
  const soon = upcoming.find((e) => startMs(e) - now <= 5 * 60_000 && linkOf(e) && confirmed(e));
  const next = soon ?? f;
  const rejoin = currentWithLink.filter((e) => startMs(e) < startMs(next)).find(confirmed) ?? currentWithLink.find((e) => startMs(e) < startMs(next)) ?? null;
  return { next, rejoin: rejoin && linkOf(rejoin) !== linkOf(next) ? rejoin : null };
}

export interface Trip {
  origin: string;
  destination: string;
  arriveBy: number;
  previousEnd: number;
}

const VAGUE_PLACES = ["tbd", "tba", "to be determined", "to be announced", "location to follow", "phone call"];

function placeCounts(location: string | null): location is string {
  const trimmed = (location ?? "").trim();
  return Boolean(trimmed) && !VAGUE_PLACES.includes(trimmed.toLowerCase()) && !looksOnline(trimmed);
}

const normalPlace = (text: string) =>
  text.normalize("NFKC").toLowerCase().replace(/[\p{P}\s]+/gu, " ").trim();

/** Trips between consecutive committed timed meetings of one day at different places. */
export function trips(events: CalendarEvent[], now: number, shownReadable: (e: CalendarEvent) => boolean): Map<string, Trip> {
  const out = new Map<string, Trip>();
  const list = events.filter((e) => !e.allDay && e.committed && !e.tentative && shownReadable(e)).sort((a, b) => startMs(a) - startMs(b));
  for (let i = 1; i < list.length; i++) {
    const current = list[i]!;
    const previous = list[i - 1]!;
    if (startMs(current) <= now || startMs(current) === startMs(previous)) continue;
    if (list[i + 1] && startMs(list[i + 1]!) === startMs(current)) continue;
    if (list[i - 2] && startMs(list[i - 2]!) === startMs(previous)) continue;
    if (midnight(new Date(endMs(previous) - 1)).getTime() !== midnight(new Date(startMs(current))).getTime()) continue;
    if (!placeCounts(previous.location) || !placeCounts(current.location)) continue;
    if (normalPlace(previous.location) === normalPlace(current.location)) continue;
    out.set(current.id, { origin: previous.location, destination: current.location, arriveBy: startMs(current), previousEnd: endMs(previous) });
  }
  return out;
}

export const tripKey = (t: Trip) => JSON.stringify([t.origin, t.destination, t.arriveBy]);

/** The travel line of a trip: pending, unavailable, or when to leave. */
export function travelText(estimate: { seconds: number; leaveAt: number } | null | undefined, trip: Trip, mode: TravelMode): { text: string; short?: string } {
  if (estimate === undefined) return { text: "Estimating travel…" };
  if (estimate === null) return { text: "Travel estimate unavailable" };
  const leaveDay = midnight(new Date(estimate.leaveAt)).getTime() !== midnight(new Date(trip.arriveBy)).getTime();
  const minutes = Math.ceil(estimate.seconds / 60);
  const way = mode === "walking" ? "walk" : mode === "transit" ? "by transit" : "drive";
  const text = `Leave by ${leaveDay ? `${shortDate(estimate.leaveAt)} ` : ""}${timeText(estimate.leaveAt)} · ${minutes} min ${way}`;
  if (trip.previousEnd > estimate.leaveAt) return { text, short: ` · ${Math.ceil((trip.previousEnd - estimate.leaveAt) / 60_000)} min short` };
  return { text };
}

/** Whether an event stays for the query: every word in its searchable texts. */
export function matchesQuery(event: CalendarEvent, day: AgendaDay, query: string, calendars: CalendarInfo[]): boolean {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return true;
  const own = calendars.filter((c) => event.calendarIds.includes(c.id));
  const readable = own.some((c) => !c.freeBusyOnly);
  const texts = [day.heading, longWeekday(day.date), shortDate(day.date.getTime()), isoDate(day.date), eventTimeText(event)];
  if (readable) {
    texts.push(event.title, event.purpose ?? "", event.location ?? "");
    for (const g of event.participants?.guests ?? []) texts.push(g.name ?? "", g.email ?? "");
  } else {
    texts.push("Busy");
  }
  texts.push(...own.map((c) => c.name));
  const joined = texts.join(" ").toLowerCase();
  return words.every((w) => joined.includes(w));
}

export { isMeetingLink, DAY };
