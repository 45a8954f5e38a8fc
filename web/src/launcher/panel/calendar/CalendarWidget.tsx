// The side panel's calendar: both sources merged into a three-day agenda,
// with the options view for accounts, permissions and shown calendars.

import { useCallback, useMemo, useState } from "react";
import { Agenda } from "./Agenda";
import { CalendarOptions } from "./CalendarOptions";
import type { CalendarInfo, TravelMode } from "./calendarTypes";
import { accountNeedsAction, useCalendarSources } from "./useCalendarSources";
import "./calendar.css";

export interface CalendarWidgetProps {
  optionsMode: boolean;
  org: string | null;
  aiState: string;
  travelMode: TravelMode | null;
  query: string;
  actionsChord: string;
  connectKova: () => void;
  onConnected?: () => void;
  onCount: (count: number) => void;
}

export function CalendarWidget(props: CalendarWidgetProps) {
  const accessReady = props.aiState === "ready";
  const sources = useCalendarSources({ org: props.org, accessReady, onConnected: props.onConnected });
  const { mac, google, merged, shownIds } = sources;
  const [hidden, setHidden] = useState<CalendarInfo | null>(null);
  const [warning, setWarning] = useState("");
  const snapshot = google.snapshot;
  const connected = snapshot?.status === "connected";
  const unavailable = new Set(merged.unavailableCalendarIds);
  const shown = merged.calendars.filter((c) => shownIds.has(c.id));
  const shownAvailable = shown.filter((c) => !unavailable.has(c.id));
  const events = useMemo(() => merged.events.filter((e) => e.calendarIds.some((id) => shownIds.has(id))), [merged, shownIds]);
  const haveFeed = connected || (mac.enabled && mac.feed !== null);
  const optionsView = props.optionsMode || !haveFeed;
  const owner = snapshot?.ownerId ?? "this-mac";

  const hideCalendar = useCallback(
    (calendar: CalendarInfo) => {
      void sources.setCalendarShown(calendar.id, false);
      setHidden(calendar);
    },
    [sources],
  );

  const warnings: string[] = [];
  if (!props.optionsMode && mac.enabled && mac.permission && mac.permission !== "granted") warnings.push("Mac calendar access needs attention in Calendar options.");
  const troubled = (snapshot?.accounts ?? []).filter((a) => a.status === "unavailable" || a.status === "reconnect" || a.partial);
  if (!props.optionsMode && troubled.length > 0) warnings.push(`${troubled.map((a) => a.email).join(", ")} · Check Calendar options`);
  for (const text of [google.loadError, google.actionError, mac.error, warning]) if (text) warnings.push(text);
  const unavailableShown = shown.filter((c) => unavailable.has(c.id)).length;

  const note: string[] = [];
  const hiddenCount = merged.calendars.length - shown.length;
  if (hiddenCount > 0) note.push(`${hiddenCount} ${hiddenCount === 1 ? "calendar" : "calendars"} hidden`);
  if (unavailableShown > 0) note.push(`${unavailableShown} unavailable`);
  if ((accessReady && !connected) || (props.aiState !== "checking" && !accessReady)) note.push("Google Calendar not connected");
  if (!mac.enabled || mac.permission === "denied" || mac.permission === "writeOnly") note.push("Mac calendars off");

  const showRefresh = props.optionsMode || Boolean(google.loadError || mac.error) || troubled.some((a) => a.status === "unavailable") || (shown.length > 0 && shownAvailable.length === 0);

  return (
    <div className="widget calendar-widget">
      {warnings.map((text) => (
        <p key={text} className="widget-error" role="alert">
          {text}
        </p>
      ))}
      {!props.optionsMode && connected && !google.visibility && (
        <p className="widget-error" role="alert">
          Google calendar choices are unavailable.{" "}
          <button type="button" onClick={sources.refresh}>
            Refresh
          </button>
        </p>
      )}
      {!props.optionsMode && unavailableShown > 0 && (
        <p className="widget-error">{`${unavailableShown} ${unavailableShown === 1 ? "calendar is" : "calendars are"} unavailable.`}</p>
      )}
      {google.visibilityError && (
        <p className="widget-error" role="alert">
          Couldn’t save your calendar choice.{" "}
          <button type="button" onClick={() => void sources.setCalendarShown(google.visibilityError!.id, google.visibilityError!.shown)}>
            Try again
          </button>
        </p>
      )}
      {hidden && (
        <p className="cal-hidden-note" role="status">
          {`Hidden: ${hidden.name}`}{" "}
          <button
            type="button"
            ref={(b) => b?.focus()}
            onClick={() => {
              void sources.setCalendarShown(hidden.id, true);
              setHidden(null);
            }}
          >
            Undo
          </button>
        </p>
      )}
      {optionsView ? (
        <CalendarOptions
          sources={sources}
          optionsMode={props.optionsMode}
          org={props.org}
          accessReady={accessReady}
          accessChecking={props.aiState === "checking"}
          connectKova={props.connectKova}
        />
      ) : shownAvailable.length === 0 ? (
        <p className="widget-note">
          {shown.length > 0 ? "Refresh your calendars to try again." : merged.calendars.length > 0 ? "Choose calendars in Calendar options." : "No calendars were found."}
          {merged.calendars.length === 0 && mac.enabled && mac.folder && (
            <>
              {" "}
              Calendars on this computer are read from {mac.folder}, one folder of .ics files for each calendar.
            </>
          )}
        </p>
      ) : (
        <Agenda
          events={events}
          calendars={merged.calendars}
          now={sources.now}
          query={props.query}
          travelMode={props.travelMode}
          owner={owner}
          org={props.org}
          choices={mac.choices}
          emptyNote={note.join(" · ")}
          actionsChord={props.actionsChord}
          onCount={props.onCount}
          onHideCalendar={hideCalendar}
          onConnectAccount={(id) => {
            const account = snapshot?.accounts.find((a) => a.id === id);
            if (account) void google.accountAction("connect", account);
          }}
          afterChange={(target) => {
            if (target.provider === "mac") void mac.read(false);
            void google.load(true);
          }}
          onWarning={setWarning}
        />
      )}
      {showRefresh && (
        <button type="button" className="widget-footer-button" onClick={sources.refresh}>
          {google.loadError ? "Retry calendar" : "Refresh calendars"}
        </button>
      )}
    </div>
  );
}

export { accountNeedsAction };
