// The three-day agenda: the next appointment, the days with their rows, the
// reader beside a row, the event menu and the edit dialog.

import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { call } from "../../commands";
import { errorText } from "../../core";
import { ActionMenu, type MenuAction } from "../ActionMenu";
import { isWidgetActionKey } from "../widgetKeys";
import {
  agendaDays,
  conflicts as findConflicts,
  countdownText,
  endMs,
  eventTimeText,
  guestSummary,
  isoDate,
  matchesQuery,
  midnight,
  monthDay,
  nextAppointment,
  shortDate,
  startMs,
  statusText,
  timeText,
  travelText,
  trips as findTrips,
  tripKey,
} from "./agenda";
import { directionsUrl, joinLabel } from "./calendarLinks";
import type { CalendarEvent, CalendarInfo, EditTarget, EventTarget, TravelMode } from "./calendarTypes";
import { EventEditor } from "./EventEditor";
import { EventReader } from "./EventReader";
import { useDismissed, useTravelEstimates } from "./useAgendaState";

export interface AgendaProps {
  events: CalendarEvent[];
  calendars: CalendarInfo[];
  now: Date;
  query: string;
  travelMode: TravelMode | null;
  owner: string;
  org: string | null;
  choices: Record<string, boolean>;
  emptyNote: string;
  actionsChord: string;
  onCount: (count: number) => void;
  onHideCalendar: (calendar: CalendarInfo) => void;
  onConnectAccount: (accountId: string) => void;
  afterChange: (target: EditTarget) => void;
  onWarning: (text: string) => void;
}

type Reader = { id: string; key: string; anchor: HTMLElement };
type Menu = { id: string; anchor: HTMLElement; at?: { x: number; y: number } };
type Editing = { id: string; mode: "edit" | "delete"; target: EditTarget };

export function Agenda(props: AgendaProps) {
  const { events, calendars, now, query, travelMode } = props;
  const nowMs = now.getTime();
  const [reader, setReader] = useState<Reader | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [undo, setUndo] = useState<CalendarEvent | null>(null);
  const [feedback, setFeedback] = useState("");
  const { dismissed, dismiss, restore } = useDismissed(props.owner, now);
  const region = useRef<HTMLDivElement>(null);

  const calendarOf = useCallback((e: CalendarEvent) => calendars.find((c) => e.calendarIds.includes(c.id)) ?? null, [calendars]);
  const readable = useCallback((e: CalendarEvent) => calendars.some((c) => e.calendarIds.includes(c.id) && !c.freeBusyOnly), [calendars]);
  const byId = useMemo(() => new Map(events.map((e) => [e.id, e])), [events]);
  const overlaps = useMemo(() => findConflicts(events), [events]);
  const tripMap = useMemo(() => (travelMode ? findTrips(events, nowMs, readable) : new Map()), [events, nowMs, readable, travelMode]);
  const estimates = useTravelEstimates([...tripMap.values()], travelMode, now);
  const days = agendaDays(events, now);
  const filtering = query.trim().length > 0;
  const visible = (e: CalendarEvent) => !dismissed[e.id];
  const matching = (e: CalendarEvent, day: (typeof days)[number]) => visible(e) && matchesQuery(e, day, query, calendars);
  const { next, rejoin } = nextAppointment(events.filter(visible), nowMs, readable);
  const matchIds = new Set<string>();
  for (const day of days) for (const e of [...day.allDay, ...day.timed]) if (matching(e, day)) matchIds.add(e.id);
  useEffect(() => props.onCount(matchIds.size), [matchIds.size]); // eslint-disable-line react-hooks/exhaustive-deps

  const openUrl = useCallback(
    (url: string) => {
      call("utility_open_url", { input: { url } }).catch((error) => props.onWarning(errorText(error)));
    },
    [props],
  );
  const copy = async (text: string, done: string) => {
    try {
      await call("utility_copy_text", { input: { text } });
      setFeedback(done);
    } catch {
      setFeedback("Could not copy to the clipboard.");
    }
  };
  const loadDetails = useCallback(
    (target: EventTarget) =>
      target.provider === "mac" ? call("launcher_calendar_details", { target, choices: props.choices }) : call("launcher_calendar_details", { org: props.org, target }),
    [props.choices, props.org],
  );

  function detailTarget(e: CalendarEvent): EventTarget | null {
    const own = calendarOf(e);
    return e.detailTargets.find((t) => t.calendarId === own?.id) ?? e.detailTargets[0] ?? null;
  }
  function editChoice(e: CalendarEvent): EditTarget | null {
    return e.editTargets.find((t) => !t.needsConsent) ?? e.editTargets[0] ?? null;
  }

  function menuActions(e: CalendarEvent): MenuAction[] {
    const out: MenuAction[] = [];
    const target = editChoice(e);
    const withGuests = (e.participants?.guests.length ?? 0) > 0 || Boolean(target?.guests);
    if (target?.needsConsent) out.push({ label: "Approve editing in Google…", run: () => props.onConnectAccount(String(target.accountId ?? "")) });
    else if (target) {
      out.push({ label: "Edit event…", run: () => setEditing({ id: e.id, mode: "edit", target }) });
      if (target.canDelete !== false)
        out.push({ label: withGuests ? "Cancel meeting…" : "Delete event…", run: () => setEditing({ id: e.id, mode: "delete", target }) });
    }
    if (e.joinUrl) {
      out.push({ label: joinLabel(e.joinUrl), run: () => openUrl(e.joinUrl!) });
      out.push({ label: "Copy meeting link", run: () => void copy(e.joinUrl!, "Meeting link copied") });
    }
    if (e.eventUrl) {
      out.push({ label: "Open in Google Calendar", run: () => openUrl(e.eventUrl!) });
      out.push({ label: "Copy event link", run: () => void copy(e.eventUrl!, "Event link copied") });
    }
    const trip = tripMap.get(e.id);
    const directions = e.location ? directionsUrl(e.location, trip, travelMode) : null;
    if (directions && e.location) {
      out.push({ label: "Directions", run: () => openUrl(directions) });
      out.push({ label: "Copy address", run: () => void copy(e.location!, "Address copied") });
    }
    out.push({ label: "Copy event time", run: () => void copy(`${shortDate(startMs(e))} · ${eventTimeText(e)}`, "Event time copied") });
    out.push({
      label: "Dismiss from launcher",
      run: () => {
        dismiss(e);
        setUndo(e);
        if (reader?.id === e.id) setReader(null);
      },
    });
    const calendar = calendarOf(e);
    if (calendar) out.push({ label: `Hide calendar “${calendar.name}”`, run: () => props.onHideCalendar(calendar) });
    return out;
  }

  useEffect(() => {
    if (!undo) return;
    const timer = window.setTimeout(() => {
      if (!region.current?.querySelector(".cal-undo")?.contains(document.activeElement)) setUndo(null);
    }, 8000);
    return () => window.clearTimeout(timer);
  }, [undo]);

  function toggleReader(e: CalendarEvent, key: string, anchor: HTMLElement) {
    setReader((open) => (open?.key === key ? null : { id: e.id, key, anchor }));
  }

  function rowKeys(ev: KeyboardEvent<HTMLElement>, e: CalendarEvent) {
    if (isWidgetActionKey(ev.nativeEvent, props.actionsChord)) {
      ev.preventDefault();
      ev.stopPropagation();
      setMenu({ id: e.id, anchor: ev.currentTarget });
    }
  }

  function travelLine(e: CalendarEvent) {
    const trip = tripMap.get(e.id);
    if (!trip || !travelMode) return null;
    const line = travelText(estimates[tripKey(trip)], trip, travelMode);
    return (
      <span className="cal-travel" title={`From ${trip.origin} · Apple Maps`}>
        {line.text}
        {line.short && <span title={`Previous meeting ends at ${timeText(trip.previousEnd)}`}>{line.short}</span>}
      </span>
    );
  }

  function row(e: CalendarEvent, day: (typeof days)[number]) {
    const key = `${isoDate(day.date)}/${e.id}`;
    const calendar = calendarOf(e);
    const isReadable = readable(e);
    const summary = guestSummary(e);
    const status = statusText(e);
    const clashes = overlaps.get(e.id) ?? [];
    const dayStart = day.date.getTime();
    const dayEnd = midnight(day.date, 1).getTime();
    const startLabel = e.allDay ? "All day" : startMs(e) < dayStart ? "Ongoing" : timeText(startMs(e));
    const endLabel = e.allDay ? "" : endMs(e) > dayEnd ? "Overnight" : timeText(endMs(e));
    const conflictText = clashes.length === 1 ? `${clashes[0]!.minutes} min overlap` : clashes.length > 1 ? `Overlaps ${clashes.length} appointments` : "";
    const name = [`${e.title}, ${eventTimeText(e)}`, summary, status, clashes.length ? "schedule conflict" : ""].filter(Boolean).join(", ");
    return (
      <li key={key} className={`cal-row${e.tentative ? " is-tentative" : ""}${startMs(e) < nowMs && endMs(e) <= nowMs && !e.allDay ? " is-past" : ""}`}>
        <button
          type="button"
          className="widget-result cal-row-button"
          data-widget-result=""
          data-event-key={key}
          aria-label={name}
          aria-expanded={reader?.key === key}
          aria-controls={reader?.key === key ? "cal-event-reader" : undefined}
          onClick={(ev) => toggleReader(e, key, ev.currentTarget)}
          onDoubleClick={() => e.eventUrl && openUrl(e.eventUrl)}
          onContextMenu={(ev: MouseEvent<HTMLButtonElement>) => {
            ev.preventDefault();
            setMenu({ id: e.id, anchor: ev.currentTarget, at: { x: ev.clientX, y: ev.clientY } });
          }}
          onKeyDown={(ev) => rowKeys(ev, e)}
        >
          <span className="cal-row-time">
            <span>{startLabel}</span>
            {endLabel && <span className="cal-row-end">{endLabel}</span>}
          </span>
          <span className="cal-row-text">
            <span className="cal-row-title">{e.title}</span>
            {isReadable && summary && <span className="cal-row-guests">{summary.replace(/ \((Accepted|Awaiting reply|Maybe|Declined)\)/g, "")}</span>}
            {travelLine(e)}
            <span className="cal-row-calendar">
              {calendar && /^#[0-9a-f]{6}$/i.test(calendar.color) && <span className="calendar-swatch" style={{ background: calendar.color }} />}
              {calendar?.name}
              {status && ` · ${status}`}
            </span>
            {conflictText && <span className="cal-row-conflict">{conflictText}</span>}
          </span>
        </button>
      </li>
    );
  }

  const feature = next && (!filtering || matchIds.has(next.id)) ? next : null;
  const featureTrip = feature ? tripMap.get(feature.id) : undefined;
  const featureEstimate = featureTrip ? estimates[tripKey(featureTrip)] : undefined;
  const readerEvent = reader ? byId.get(reader.id) : undefined;
  const menuEvent = menu ? byId.get(menu.id) : undefined;
  const editEvent = editing ? byId.get(editing.id) : undefined;

  function countdown(e: CalendarEvent): string {
    if (!featureEstimate || !travelMode) return countdownText(e, nowMs);
    const toLeave = Math.ceil((featureEstimate.leaveAt - nowMs) / 60_000);
    if (toLeave > 0) {
      const h = Math.floor(toLeave / 60);
      const m = toLeave % 60;
      return `Leave in ${[h ? `${h} hr` : "", m ? `${m} min` : ""].filter(Boolean).join(" ")}`;
    }
    if (travelMode === "transit") return "Departure passed";
    const past = Math.floor((nowMs - featureEstimate.leaveAt) / 60_000);
    return past > 0 ? `Leave now · ${past} min past leave-by` : "Leave now";
  }

  let anyMatch = false;
  const dayBlocks = days.map((day) => {
    const allDay = day.allDay.filter((e) => matching(e, day));
    const timed = day.timed.filter((e) => matching(e, day));
    const gone = [...day.allDay, ...day.timed].filter((e) => dismissed[e.id]);
    if (filtering && allDay.length + timed.length === 0) return null;
    if (allDay.length + timed.length > 0) anyMatch = true;
    const earlier = day.offset === 0 ? timed.filter((e) => endMs(e) <= nowMs) : [];
    const later = timed.filter((e) => !earlier.includes(e));
    const dateText = day.offset < 2 ? shortDate(day.date.getTime()) : monthDay(day.date);
    const hadEvents = day.allDay.length + day.timed.length > 0;
    return (
      <section key={day.offset} className="cal-day" aria-label={day.heading}>
        <h3 className="cal-day-heading">
          {day.heading} <span className="cal-day-date">{dateText}</span>
        </h3>
        {!filtering && gone.length > 0 && (
          <details className="cal-dismissed">
            <summary>{`Dismissed (${gone.length})`}</summary>
            <ul>
              {gone.map((e) => (
                <li key={e.id}>
                  {e.title} <span className="widget-note">{eventTimeText(e)}</span>{" "}
                  <button
                    type="button"
                    aria-label={`Restore ${e.title}`}
                    onClick={() => {
                      restore(e.id);
                      setFeedback(`Restored ${e.title}.`);
                    }}
                  >
                    Restore
                  </button>
                </li>
              ))}
            </ul>
          </details>
        )}
        <ul className="cal-rows">{allDay.map((e) => row(e, day))}</ul>
        {earlier.length > 0 &&
          (filtering ? (
            <ul className="cal-rows">{earlier.map((e) => row(e, day))}</ul>
          ) : (
            <details className="cal-earlier">
              <summary>{`Earlier today (${earlier.length})`}</summary>
              <ul className="cal-rows">{earlier.map((e) => row(e, day))}</ul>
            </details>
          ))}
        {day.offset === 0 && !filtering && <p className="cal-now">{`Now · ${timeText(nowMs)}`}</p>}
        <ul className="cal-rows">{later.map((e) => row(e, day))}</ul>
        {!filtering && later.length === 0 && (day.offset === 0 || allDay.length === 0) && (
          <p className="widget-note cal-empty-day">
            {day.offset === 0 && hadEvents ? "No more appointments today" : "No appointments"}
            {props.emptyNote ? ` · ${props.emptyNote}` : ""}
          </p>
        )}
      </section>
    );
  });

  return (
    <div
      className="cal-agenda"
      role="region"
      aria-label="Three-day agenda"
      tabIndex={-1}
      ref={region}
      onScroll={() => {
        if (menu && region.current && !region.current.contains(menu.anchor)) setMenu(null);
      }}
    >
      {feature && (
        <div
          className="cal-feature"
          role="group"
          aria-label="Next appointment"
          onClick={(ev) => {
            if ((ev.target as Element).closest("button")) return;
            ev.currentTarget.querySelector<HTMLButtonElement>(".cal-feature-title")?.click();
          }}
        >
          <p className="cal-feature-kicker">
            <span>{startMs(feature) <= nowMs ? "Happening now" : "Up next"}</span>
            <span className="cal-feature-countdown">{countdown(feature)}</span>
          </p>
          <button
            type="button"
            className="cal-feature-title widget-result"
            data-widget-result=""
            aria-label={`Show details for ${feature.title}`}
            onClick={(ev) => toggleReader(feature, `next/${feature.id}`, ev.currentTarget)}
            onKeyDown={(ev) => rowKeys(ev, feature)}
          >
            {feature.title}
          </button>
          {guestSummary(feature) && <p className="cal-feature-guests">{guestSummary(feature)}</p>}
          <p className="cal-feature-when">
            <span aria-hidden="true">◷ </span>
            {midnight(new Date(startMs(feature))).getTime() !== midnight(now).getTime() ? `${shortDate(startMs(feature))} · ` : ""}
            {eventTimeText(feature)}
            {calendarOf(feature) ? ` · ${calendarOf(feature)!.name}` : ""}
            {statusText(feature) ? ` · ${statusText(feature)}` : ""}
          </p>
          {travelLine(feature)}
          <div className="cal-feature-actions">
            {feature.joinUrl ? (
              <button type="button" className="cal-join" onClick={() => openUrl(feature.joinUrl!)}>
                {joinLabel(feature.joinUrl)} ↗
              </button>
            ) : feature.location && directionsUrl(feature.location, featureTrip, travelMode) ? (
              <button type="button" className="cal-link" onClick={() => openUrl(directionsUrl(feature.location!, featureTrip, travelMode)!)}>
                Directions ↗
              </button>
            ) : feature.eventUrl ? (
              <button type="button" className="cal-link" onClick={() => openUrl(feature.eventUrl!)}>
                Open in Google Calendar ↗
              </button>
            ) : null}
            <button type="button" className="cal-feature-menu" aria-label={`Actions for ${feature.title}`} onClick={(ev) => setMenu({ id: feature.id, anchor: ev.currentTarget })}>
              •••
            </button>
          </div>
        </div>
      )}
      {rejoin && rejoin.joinUrl && (
        <button type="button" className="cal-rejoin" onClick={() => openUrl(rejoin.joinUrl!)}>
          {`Rejoin current call · ${rejoin.title} ↗`}
        </button>
      )}
      {dayBlocks}
      {filtering && !anyMatch && <p className="widget-note">No matching events in the next three days.</p>}
      {undo && (
        <div className="cal-undo" role="status">
          {`Dismissed ${undo.title}`}
          <button
            type="button"
            ref={(b) => b?.focus()}
            onClick={() => {
              restore(undo.id);
              setUndo(null);
            }}
          >
            Undo
          </button>
        </div>
      )}
      <p className="cal-feedback" role="status">
        {feedback}
      </p>
      {reader && readerEvent && (
        <EventReader
          event={readerEvent}
          calendar={calendarOf(readerEvent)}
          target={detailTarget(readerEvent)}
          anchor={reader.anchor}
          loadDetails={loadDetails}
          openUrl={openUrl}
          openMenu={(anchor) => setMenu({ id: readerEvent.id, anchor })}
          onClose={() => {
            const anchor = reader.anchor;
            setReader(null);
            anchor.focus();
          }}
          conflicts={(overlaps.get(readerEvent.id) ?? []).map((c) => ({ ...c, dismissed: Boolean(dismissed[c.event.id]) }))}
          trip={tripMap.get(readerEvent.id) ?? null}
          estimate={tripMap.get(readerEvent.id) ? estimates[tripKey(tripMap.get(readerEvent.id)!)] : undefined}
          travelMode={travelMode}
        />
      )}
      {menu && menuEvent && <ActionMenu anchor={menu.anchor} at={menu.at} label={menuEvent.title} actions={menuActions(menuEvent)} onClose={() => setMenu(null)} />}
      {editing && editEvent && (
        <EventEditor
          mode={editing.mode}
          event={editEvent}
          target={editing.target}
          calendar={calendars.find((c) => c.id === editing.target.calendarId) ?? calendarOf(editEvent)}
          save={(input) => call("launcher_calendar_mutate", { org: props.org, input })}
          onDone={(message) => {
            setFeedback(message);
            setEditing(null);
            setReader(null);
            props.afterChange(editing.target);
          }}
          onClose={() => {
            props.afterChange(editing.target);
            setEditing(null);
          }}
        />
      )}
    </div>
  );
}
