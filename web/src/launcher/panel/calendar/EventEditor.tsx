// The modal dialog that edits or deletes one occurrence of an event.

import { useState } from "react";
import { Button, Dialog, DialogButtons } from "../../../ui";
import { errorText } from "../../core";
import { endMs, startMs } from "./agenda";
import type { CalendarEvent, CalendarInfo, EditTarget } from "./calendarTypes";

export interface EventEditorProps {
  mode: "edit" | "delete";
  event: CalendarEvent;
  target: EditTarget;
  calendar: CalendarInfo | null;
  accountEmail?: string;
  save: (input: { action: "edit" | "delete"; target: EditTarget; changes?: Record<string, unknown> }) => Promise<unknown>;
  onDone: (message: string) => void;
  onClose: () => void;
}

const pad = (n: number) => String(n).padStart(2, "0");
const localDate = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const localDateTime = (d: Date) => `${localDate(d)}T${pad(d.getHours())}:${pad(d.getMinutes())}`;

function dayAfter(date: string): string {
  const [y, m, d] = date.split("-").map(Number);
  return localDate(new Date(y!, m! - 1, d! + 1));
}

/** The fields of the change: only what changed, or null when the values are not valid. */
export function changesFrom(
  original: { title: string; location: string; start: string; end: string },
  values: { title: string; location: string; start: string; end: string },
  allDay: boolean,
  originalStart: string,
  originalEnd: string,
): Record<string, unknown> | null {
  const changes: Record<string, unknown> = {};
  const title = values.title.trim();
  if (!title || title.length > 1024 || values.location.length > 2048) return null;
  if (title !== original.title.trim()) changes.title = title;
  if (values.location.trim() !== original.location.trim()) changes.location = values.location.trim();
  if (values.start !== original.start || values.end !== original.end) {
    if (allDay) {
      if (!/^\d{4}-\d{2}-\d{2}$/.test(values.start) || !/^\d{4}-\d{2}-\d{2}$/.test(values.end) || values.end < values.start) return null;
      changes.allDay = true;
      changes.start = values.start;
      changes.end = dayAfter(values.end);
    } else {
      const start = values.start === original.start ? originalStart : new Date(values.start).toISOString();
      const end = values.end === original.end ? originalEnd : new Date(values.end).toISOString();
      if (Number.isNaN(Date.parse(start)) || Number.isNaN(Date.parse(end)) || Date.parse(end) <= Date.parse(start)) return null;
      changes.allDay = false;
      changes.start = start;
      changes.end = end;
    }
  }
  return changes;
}

export function EventEditor({ mode, event, target, calendar, accountEmail, save, onDone, onClose }: EventEditorProps) {
  const source = target.original ?? { title: event.title, start: event.start, end: event.end, allDay: event.allDay, location: event.location };
  const startAt = new Date(startMs({ ...event, start: source.start }));
  const endAt = new Date(endMs({ ...event, end: source.end }));
  const initial = {
    title: source.title,
    location: source.location ?? "",
    start: source.allDay ? localDate(startAt) : localDateTime(startAt),
    end: source.allDay ? localDate(new Date(endAt.getFullYear(), endAt.getMonth(), endAt.getDate() - 1)) : localDateTime(endAt),
  };
  const [values, setValues] = useState(initial);
  const [error, setError] = useState("");
  const [working, setWorking] = useState(false);
  const withGuests = Boolean(target.guests) || (event.participants?.guests.length ?? 0) > 0;
  const recurring = Boolean(target.recurring);
  const verb = mode === "edit" ? "Edit" : withGuests ? "Cancel" : "Delete";
  const heading = `${verb}${recurring ? " this occurrence" : withGuests ? " meeting" : " event"}`;
  const when = startAt.toLocaleDateString(undefined, { month: "short", day: "numeric" }) + (source.allDay ? "" : `, ${startAt.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" })}`);
  const subtitle = `${calendar?.name ?? "Calendar"}${accountEmail ? ` · ${accountEmail}` : ""} · ${when}`;
  const changed = JSON.stringify(values) !== JSON.stringify(initial);

  async function submit() {
    setError("");
    let input: { action: "edit" | "delete"; target: EditTarget; changes?: Record<string, unknown> } = { action: "delete", target };
    if (mode === "edit") {
      const changes = changesFrom(initial, values, source.allDay, source.start, source.end);
      if (!changes || Object.keys(changes).length === 0) {
        setError("Enter a title and a valid time range.");
        return;
      }
      input = { action: "edit", target, changes };
    }
    setWorking(true);
    try {
      const answer = (await save(input)) as { ok?: unknown } | null;
      if (!answer || answer.ok !== true) {
        setError("Could not confirm the change. Refresh Calendar.");
        return;
      }
      onDone(mode === "edit" ? "Event updated." : "Event removed.");
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setWorking(false);
    }
  }

  return (
    <Dialog labelledBy="cal-editor-title" className="cal-editor" busy={working} onClose={onClose} onEnter={working || (mode === "edit" && !changed) ? undefined : () => void submit()}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <h2 id="cal-editor-title">{heading}</h2>
        <p className="cal-editor-subtitle">{subtitle}</p>
        {mode === "edit" ? (
          <div className="cal-editor-fields">
            <label className="ui-field">
              <span>Title</span>
              <input required autoFocus maxLength={1024} value={values.title} onChange={(e) => setValues({ ...values, title: e.target.value })} />
            </label>
            <label className="ui-field">
              <span>Starts</span>
              <input type={source.allDay ? "date" : "datetime-local"} value={values.start} onChange={(e) => setValues({ ...values, start: e.target.value })} />
            </label>
            <label className="ui-field">
              <span>{source.allDay ? "Last day" : "Ends"}</span>
              <input type={source.allDay ? "date" : "datetime-local"} value={values.end} onChange={(e) => setValues({ ...values, end: e.target.value })} />
            </label>
            <label className="ui-field">
              <span>Location</span>
              <input maxLength={2048} value={values.location} onChange={(e) => setValues({ ...values, location: e.target.value })} />
            </label>
          </div>
        ) : (
          <p className="cal-editor-event">{event.title}</p>
        )}
        {recurring && <p className="widget-note">This change applies to this occurrence only.</p>}
        {withGuests && <p className="widget-note">{mode === "edit" ? "Guests may receive an updated invitation." : "This cancels the meeting for its guests."}</p>}
        {error && (
          <p className="widget-error" role="alert">
            {error}
          </p>
        )}
        <DialogButtons>
          <Button autoFocus={mode === "delete"} disabled={working} onClick={onClose}>
            {mode === "edit" ? "Cancel" : "Keep event"}
          </Button>
          <Button type="submit" kind={mode === "delete" ? "danger" : "primary"} disabled={working || (mode === "edit" && !changed)}>
            {working ? "Saving…" : mode === "edit" ? "Save changes" : heading}
          </Button>
        </DialogButtons>
      </form>
    </Dialog>
  );
}
