// The details reader beside an agenda row: the event's times, place,
// people, description and links, loaded from the event's provider.

import DOMPurify from "dompurify";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { Dialog } from "../../../ui";
import { errorText } from "../../core";
import { eventTimeText, READER_LABELS, shortDate, startMs, endMs, travelText, type Trip } from "./agenda";
import { directionsUrl, isCalendarEventLink, isMeetingLink, isPlainLink } from "./calendarLinks";
import type { CalendarEvent, CalendarInfo, EventDetails, EventTarget, Guest, TravelMode } from "./calendarTypes";
import type { Estimate } from "./useAgendaState";

export interface EventReaderProps {
  event: CalendarEvent;
  calendar: CalendarInfo | null;
  target: EventTarget | null;
  anchor: HTMLElement;
  loadDetails: (target: EventTarget) => Promise<unknown>;
  openUrl: (url: string) => void;
  openMenu: (anchor: HTMLElement) => void;
  onClose: () => void;
  conflicts: { event: CalendarEvent; minutes: number; dismissed: boolean }[];
  trip: Trip | null;
  estimate: Estimate | undefined;
  travelMode: TravelMode | null;
}

const SANITIZE = {
  ALLOWED_TAGS: ["div", "p", "br", "strong", "b", "i", "em", "u", "s", "blockquote", "ul", "ol", "li", "a", "h1", "h2", "h3", "h4", "pre", "code", "table", "tr", "td", "th", "thead", "tbody"],
  ALLOWED_ATTR: ["href"],
};

/** Sanitised HTML of a description, with bare addresses made links and unsafe links made text. */
export function descriptionHtml(text: string, isHtml: boolean): string {
  const escape = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  const source = isHtml ? text : escape(text).replace(/\n/g, "<br>");
  const clean = DOMPurify.sanitize(source, SANITIZE) as string;
  const holder = document.createElement("div");
  holder.innerHTML = clean;
  const walker = document.createTreeWalker(holder, NodeFilter.SHOW_TEXT);
  const texts: Text[] = [];
  while (walker.nextNode()) texts.push(walker.currentNode as Text);
  for (const node of texts) {
    if (node.parentElement?.closest("a")) continue;
    const parts = node.data.split(/(https?:\/\/[^\s<>"]+)/g);
    if (parts.length === 1) continue;
    const fragment = document.createDocumentFragment();
    parts.forEach((part, i) => {
      if (i % 2 === 0) {
        if (part) fragment.append(part);
        return;
      }
      const trimmed = part.replace(/[.,;!)]+$/, "");
      const a = document.createElement("a");
      a.href = trimmed;
      a.textContent = trimmed;
      fragment.append(a, part.slice(trimmed.length));
    });
    node.replaceWith(fragment);
  }
  for (const a of Array.from(holder.querySelectorAll("a"))) {
    const href = a.getAttribute("href") ?? "";
    if (!isPlainLink(href)) a.replaceWith(document.createTextNode(a.textContent ?? ""));
  }
  return holder.innerHTML;
}

function splitPlace(location: string): { name: string; address: string } | null {
  const match = /^(.+?)(?:,|\n)\s*(\d.*)$/s.exec(location);
  return match ? { name: match[1]!.trim(), address: match[2]!.trim() } : null;
}

export function EventReader(props: EventReaderProps) {
  const { event, calendar, target, anchor, loadDetails, openUrl, onClose } = props;
  const dialog = useRef<HTMLDialogElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  const [details, setDetails] = useState<EventDetails | null>(null);
  const [error, setError] = useState("");
  const [attempt, setAttempt] = useState(0);
  const [place, setPlace] = useState<{ left: number; top: number; width: number; height: number; arrow: number }>({ left: -9999, top: 0, width: 320, height: 400, arrow: 0 });
  const busyOnly = Boolean(calendar?.freeBusyOnly);

  useEffect(() => {
    if (!target || busyOnly) return;
    let live = true;
    setError("");
    loadDetails(target).then(
      (answer) => {
        if (!live) return;
        if (!answer || typeof answer !== "object" || Array.isArray(answer)) setError("Event details are unavailable.");
        else setDetails(answer as EventDetails);
      },
      (failure) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [target, busyOnly, loadDetails, attempt]);

  useLayoutEffect(() => {
    const position = () => {
      const box = anchor.getBoundingClientRect();
      const root = (anchor.closest(".utility-app") as HTMLElement | null)?.getBoundingClientRect() ?? { top: 0, bottom: window.innerHeight, left: 0, right: window.innerWidth, width: window.innerWidth, height: window.innerHeight };
      const room = box.left - root.left - 28;
      const compact = window.innerWidth <= 760 || room < 334;
      const width = compact ? root.width - 16 : Math.min(496, room);
      const left = compact ? root.left + 8 : box.left - 12 - width;
      const height = Math.max(80, Math.min(dialog.current?.scrollHeight ?? 400, root.height - 20));
      const centre = box.top + box.height / 2;
      const top = Math.max(root.top + 10, Math.min(centre - height / 2, root.bottom - 10 - height));
      setPlace({ left, top, width, height, arrow: centre - top });
    };
    position();
    window.addEventListener("resize", position);
    window.addEventListener("scroll", position, true);
    return () => {
      window.removeEventListener("resize", position);
      window.removeEventListener("scroll", position, true);
    };
  }, [anchor, details]);

  useEffect(() => {
    close.current?.focus();
    const pressOutside = (e: MouseEvent) => {
      const node = e.target as Node;
      if (dialog.current?.contains(node) || anchor.contains(node) || (node as Element).closest?.(".panel-menu")) return;
      onClose();
    };
    document.addEventListener("mousedown", pressOutside, true);
    return () => document.removeEventListener("mousedown", pressOutside, true);
  }, [anchor, onClose]);

  const title = details?.title || event.title;
  const start = startMs(event);
  const lastDay = event.allDay ? endMs(event) - 86_400_000 : start;
  const dateText = `${shortDate(start)}${event.allDay && lastDay > start ? ` – ${shortDate(lastDay)}` : ""} · ${eventTimeText(event)}`;
  const location = details?.location ?? event.location ?? "";
  const place_ = location ? splitPlace(location) : null;
  const directions = location ? directionsUrl(location) : null;
  const guests: Guest[] = (details?.guests ?? event.participants?.guests ?? []).map((g) => {
    if (g.name || !g.email) return g;
    const known = event.participants?.guests.find((o) => o.email === g.email && o.name);
    return known ? { ...g, name: known.name } : g;
  });
  const partial = Boolean(details ? details.partialGuests : event.participants?.partial);
  const counts = new Map<string, number>();
  for (const g of guests) if (g.response && READER_LABELS[g.response]) counts.set(g.response, (counts.get(g.response) ?? 0) + 1);
  const guestTitle = `${partial ? "Visible guests" : `${guests.length} ${guests.length === 1 ? "guest" : "guests"}`}${
    counts.size ? ` · ${[...counts].map(([r, n]) => `${n} ${READER_LABELS[r]!.toLowerCase()}`).join(" · ")}` : ""
  }`;
  const otherLinks = (details?.links ?? []).filter((l) => isPlainLink(l.url) && l.url !== event.joinUrl && l.url !== event.eventUrl && !isMeetingLink(l.url) && !isCalendarEventLink(l.url));
  const facts: [string, ReactNode][] = [];
  if (details?.organizer?.name || details?.organizer?.email) facts.push(["Organizer ", details.organizer.name || details.organizer.email]);
  if (event.myResponse && READER_LABELS[event.myResponse]) facts.push(["Your RSVP ", READER_LABELS[event.myResponse]]);
  if (details?.timeZone) facts.push(["Event time zone ", details.timeZone]);
  if (details?.availability) facts.push(["Availability ", details.availability]);
  if (details?.status) facts.push(["Event status ", details.status]);
  if (details?.reminders?.length) facts.push(["Reminders ", details.reminders.join(" · ")]);
  const travel = props.trip && props.travelMode && props.trip.destination === location ? travelText(props.estimate, props.trip, props.travelMode) : null;

  function clickLinks(e: React.MouseEvent) {
    const link = (e.target as Element).closest?.("a");
    if (!link) return;
    e.preventDefault();
    openUrl(link.getAttribute("href") ?? "");
  }

  return (
    <Dialog
      id="cal-event-reader"
      ref={dialog}
      modal={false}
      labelledBy="cal-event-reader-title"
      className="cal-event-reader"
      style={{ left: place.left, top: place.top, width: place.width, maxHeight: place.height }}
      onClose={onClose}
    >
      <div className="cal-reader-body" onClick={clickLinks} onAuxClick={clickLinks}>
        <span className="cal-reader-arrow" style={{ top: place.arrow }} aria-hidden="true" />
        <header className="cal-reader-head">
          <h3 id="cal-event-reader-title">{title}</h3>
          <button type="button" className="cal-reader-menu" aria-label={`Actions for ${event.title}`} onClick={(e) => props.openMenu(e.currentTarget)}>
            •••
          </button>
          <button type="button" ref={close} className="cal-reader-close" aria-label="Close event details" onClick={onClose}>
            ×
          </button>
        </header>
        <p className="cal-reader-when">{dateText}</p>
        {travel && <p className="cal-travel">{travel.text}{travel.short}</p>}
        {calendar && (
          <p className="cal-reader-calendar">
            <span className="calendar-swatch" style={{ background: /^#[0-9a-f]{6}$/i.test(calendar.color) ? calendar.color : undefined }} />
            {calendar.name}
          </p>
        )}
        {event.purpose && <p className="cal-reader-purpose">{event.purpose}</p>}
        {!details && partial && <p className="widget-note">Only visible guests are listed</p>}
        {location && (
          <div className="cal-reader-place">
            {place_ ? (
              <>
                <strong>{place_.name}</strong>
                <span>{place_.address}</span>
              </>
            ) : (
              <span>{location}</span>
            )}
            {directions && (
              <button type="button" className="cal-link" onClick={() => openUrl(directions)}>
                Directions ↗
              </button>
            )}
          </div>
        )}
        {event.joinUrl && (
          <button type="button" className="cal-join" onClick={() => openUrl(event.joinUrl!)}>
            Join meeting ↗
          </button>
        )}
        {guests.length > 0 && (
          <details className="cal-reader-guests">
            <summary>{guestTitle}</summary>
            <ul>
              {guests.map((g, i) => (
                <li key={`${g.email ?? g.name}-${i}`}>
                  <span>
                    {g.name || g.email || (g.self ? "You" : "Guest")}
                    {g.self ? " (you)" : ""}
                    {g.organizer ? " · Organizer" : ""}
                    {g.optional ? " · Optional" : ""}
                    {g.extra ? ` +${g.extra}` : ""}
                  </span>
                  {g.name && g.email && <span className="cal-guest-email">{g.email}</span>}
                  {g.response && READER_LABELS[g.response] && <span className="cal-guest-response">{READER_LABELS[g.response]}</span>}
                </li>
              ))}
            </ul>
            {partial && <p className="widget-note">Some guests are hidden by the calendar.</p>}
          </details>
        )}
        {(details?.html || details?.notes) && (
          <div className="cal-reader-description" aria-label="Invitation description" dangerouslySetInnerHTML={{ __html: descriptionHtml(details.html ?? details.notes ?? "", Boolean(details.html)) }} />
        )}
        {details?.files?.length ? (
          <ul className="cal-reader-files" aria-label="Attachments">
            {details.files.filter((f) => isPlainLink(f.url)).map((f) => (
              <li key={f.url}>
                <a href={f.url}>{f.name}</a>
              </li>
            ))}
          </ul>
        ) : null}
        {otherLinks.map((l) => (
          <button key={l.url} type="button" className="cal-link" onClick={() => openUrl(l.url)}>
            {l.name} ↗
          </button>
        ))}
        {details?.dialIn?.map((line) => <p key={line} className="widget-note">{line}</p>)}
        {(facts.length > 0 || Boolean(details?.recurring)) && (
          <dl className="cal-reader-facts">
            {facts.map(([label, value]) => (
              <div key={label}>
                <dt>{label}</dt>
                <dd>{value}</dd>
              </div>
            ))}
            {details?.recurring ? (
              <div>
                <dt>Part of a recurring event</dt>
              </div>
            ) : null}
          </dl>
        )}
        {busyOnly ? (
          <p className="widget-note">Only busy times are shared.</p>
        ) : error ? (
          <p className="widget-error" role="alert">
            {error}{" "}
            <button type="button" onClick={() => setAttempt((n) => n + 1)}>
              Retry
            </button>
          </p>
        ) : !target ? (
          <p className="widget-note">Full invitation details are unavailable.</p>
        ) : !details ? (
          <p className="widget-note">Loading invitation…</p>
        ) : null}
        {props.conflicts.length > 0 && (
          <div className="cal-reader-conflicts">
            <h4>Conflicting appointments</h4>
            <ul>
              {props.conflicts.map((c) => (
                <li key={c.event.id}>
                  {c.minutes} min overlap · {c.event.title}
                  {c.dismissed ? " (dismissed)" : ""} <span className="widget-note">{eventTimeText(c.event)}</span>
                </li>
              ))}
            </ul>
          </div>
        )}
        {event.eventUrl && (
          <button type="button" className="cal-link" onClick={() => openUrl(event.eventUrl!)}>
            Open in Google Calendar ↗
          </button>
        )}
      </div>
    </Dialog>
  );
}
