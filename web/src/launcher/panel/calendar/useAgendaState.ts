// The agenda's remembered state: dismissed events per owner in local
// storage, and travel estimates for the trips of the moment.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../../commands";
import { endMs, isoDate, midnight, tripKey, type Trip } from "./agenda";
import type { CalendarEvent, TravelMode } from "./calendarTypes";

const DISMISSED_PREFIX = "kova-calendar-dismissed/";

function readDismissed(owner: string, today: string): Record<string, string> {
  const key = DISMISSED_PREFIX + owner;
  let stored: Record<string, string> = {};
  try {
    const value: unknown = JSON.parse(localStorage.getItem(key) ?? "{}");
    if (value && typeof value === "object" && !Array.isArray(value)) stored = value as Record<string, string>;
  } catch {
    stored = {};
  }
  const kept: Record<string, string> = {};
  for (const [id, until] of Object.entries(stored)) if (typeof until === "string" && /^\d{4}-\d{2}-\d{2}$/.test(until) && until > today) kept[id] = until;
  if (JSON.stringify(kept) !== JSON.stringify(stored)) localStorage.setItem(key, JSON.stringify(kept));
  return kept;
}

export function useDismissed(owner: string, now: Date) {
  const today = isoDate(now);
  const [dismissed, setDismissed] = useState(() => readDismissed(owner, today));
  useEffect(() => setDismissed(readDismissed(owner, today)), [owner, today]);
  useEffect(() => {
    const follow = (event: StorageEvent) => {
      if (event.key === DISMISSED_PREFIX + owner) setDismissed(readDismissed(owner, today));
    };
    window.addEventListener("storage", follow);
    return () => window.removeEventListener("storage", follow);
  }, [owner, today]);
  const write = useCallback(
    (next: Record<string, string>) => {
      localStorage.setItem(DISMISSED_PREFIX + owner, JSON.stringify(next));
      setDismissed(next);
    },
    [owner],
  );
  const dismiss = useCallback(
    (event: CalendarEvent) => {
      // Until the day after the event's last day.
      const lastDay = midnight(new Date(endMs(event) - 1));
      write({ ...readDismissed(owner, today), [event.id]: isoDate(midnight(lastDay, 1)) });
    },
    [owner, today, write],
  );
  const restore = useCallback(
    (id: string) => {
      const next = { ...readDismissed(owner, today) };
      delete next[id];
      write(next);
    },
    [owner, today, write],
  );
  return { dismissed, dismiss, restore };
}

export type Estimate = { seconds: number; leaveAt: number } | null;

/** One estimate request at a time, in order; recomputed every quarter hour. */
export function useTravelEstimates(tripList: Trip[], mode: TravelMode | null, now: Date) {
  const [estimates, setEstimates] = useState<Record<string, Estimate>>({});
  const quarter = Math.floor(now.getTime() / 900_000);
  const keys = tripList.map(tripKey).join("|");
  const running = useRef(false);
  useEffect(() => setEstimates({}), [mode, quarter]);
  useEffect(() => {
    if (!mode || running.current) return;
    const pending = tripList.filter((t) => !(tripKey(t) in estimates));
    if (pending.length === 0 || document.visibilityState === "hidden") return;
    running.current = true;
    const trip = pending[0]!;
    call("launcher_calendar_travel", { origin: trip.origin, destination: trip.destination, arriveBy: trip.arriveBy, mode })
      .then(
        (answer) => answer as Estimate,
        () => null,
      )
      .then((estimate) => {
        running.current = false;
        setEstimates((before) => ({ ...before, [tripKey(trip)]: estimate && typeof estimate === "object" ? estimate : null }));
      });
  }, [keys, mode, estimates]); // eslint-disable-line react-hooks/exhaustive-deps
  return estimates;
}
