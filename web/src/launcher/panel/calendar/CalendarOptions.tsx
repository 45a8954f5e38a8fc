// The calendar widget's options: this computer's calendars and their
// permission, the workspace's Google accounts, and which calendars are shown.

import type { CalendarSources } from "./useCalendarSources";
import { accountNeedsAction } from "./useCalendarSources";
import type { GoogleAccount } from "./calendarTypes";

const STATUS_LABELS: Record<GoogleAccount["status"], string> = {
  connected: "Connected",
  available: "Available to connect",
  reconnect: "Needs permission",
  unavailable: "Temporarily unavailable",
};

export interface CalendarOptionsProps {
  sources: CalendarSources;
  optionsMode: boolean;
  org: string | null;
  accessReady: boolean;
  accessChecking: boolean;
  connectKova: () => void;
}

export function CalendarOptions({ sources, optionsMode, org, accessReady, accessChecking, connectKova }: CalendarOptionsProps) {
  const { mac, google, merged } = sources;
  const snapshot = google.snapshot;
  const accounts = snapshot?.accounts ?? [];
  const needing = accounts.filter(accountNeedsAction);
  const connected = snapshot?.status === "connected";
  return (
    <div className="calendar-options">
      <section className="calendar-options-group" aria-label="Calendars on this Mac">
        <h3>Calendars on this Mac</h3>
        <p className="widget-note">Kova shows every calendar on this Mac. Turn off any you don’t want below. Mac calendar events stay on this device.</p>
        <label className="calendar-check">
          <input
            type="checkbox"
            checked={mac.editing === true}
            disabled={mac.editing === null || mac.changingEditing}
            onChange={(event) => void mac.setEditing(event.target.checked)}
          />
          Allow editing Mac calendar events
        </label>
        {mac.permission === "denied" ? (
          <>
            <p className="widget-note">Allow Kova full calendar access in System Settings. You can turn off editing above.</p>
            <div className="calendar-buttons">
              <button type="button" className="widget-footer-button" onClick={() => void sources.openPermissions()}>
                Open Calendar permissions ↗
              </button>
              <button type="button" className="widget-footer-button" onClick={() => void mac.read(true)}>
                Check permission
              </button>
            </div>
          </>
        ) : !mac.enabled ? (
          <button type="button" className="widget-footer-button" disabled={mac.busy} onClick={() => void mac.read(true)}>
            {mac.busy ? "Checking access…" : "Use calendars on this Mac"}
          </button>
        ) : (
          <button type="button" className="widget-footer-button" onClick={mac.stop}>
            Stop showing Mac calendars
          </button>
        )}
        {mac.permission === "writeOnly" && (
          <button type="button" className="widget-footer-button" onClick={() => void mac.read(true)}>
            Allow reading Mac calendars
          </button>
        )}
      </section>

      <section className="calendar-options-group" aria-label="Google calendars">
        <h3>Google calendars</h3>
        {!org || !accessReady ? (
          accessChecking ? (
            <p className="widget-note">Checking your Kova session…</p>
          ) : (
            <>
              <p className="widget-note">Connect your Kova account to use Google Calendar.</p>
              <button type="button" className="widget-footer-button" onClick={connectKova}>
                Connect to Kova ↗
              </button>
            </>
          )
        ) : !google.loaded ? (
          <p className="widget-note">Loading calendar…</p>
        ) : (
          <>
            {needing.length > 1 && (
              <>
                <p className="widget-note">Approve each linked account once in Chrome. Kova shows the calendars you show in Google Calendar. Change them below.</p>
                <button type="button" className="widget-footer-button" disabled={google.accountBusy} onClick={() => void google.accountAction("all")}>
                  {`Connect all ${needing.length} accounts ↗`}
                </button>
              </>
            )}
            {accounts.length === 0 &&
              (connected ? (
                <button type="button" className="widget-footer-button" disabled={google.accountBusy} onClick={() => void google.accountAction("disconnect")}>
                  Disconnect Google Calendar
                </button>
              ) : (
                <button type="button" className="widget-footer-button" disabled={google.accountBusy} onClick={() => void google.accountAction("connect")}>
                  Connect Google Calendar ↗
                </button>
              ))}
            {accounts.length > 0 && (
              <ul className="calendar-accounts">
                {accounts.map((account) => (
                  <li key={account.id} className="calendar-account">
                    <span className="calendar-account-email">{account.email}</span>
                    <span className="calendar-account-status">{STATUS_LABELS[account.status] ?? account.status}</span>
                    {account.readOnly !== undefined && (
                      <label className="calendar-check">
                        <input
                          type="checkbox"
                          aria-label={`Allow editing for ${account.email}`}
                          checked={!account.readOnly}
                          disabled={google.accountBusy}
                          onChange={(event) => void google.accountAction("editing", account, event.target.checked)}
                        />
                        Allow editing in Kova
                      </label>
                    )}
                    <div className="calendar-buttons">
                      {(account.status === "available" || account.status === "reconnect") && (
                        <button type="button" disabled={google.accountBusy} onClick={() => void google.accountAction("connect", account)}>
                          {account.status === "available" ? "Connect" : "Reconnect"}
                        </button>
                      )}
                      {account.status === "connected" && account.contactNamesGranted === false && (
                        <button type="button" disabled={google.accountBusy} onClick={() => void google.accountAction("contacts", account)}>
                          Use Google contact names ↗
                        </button>
                      )}
                      {account.status === "connected" && !account.readOnly && account.writeGranted === false && (
                        <button type="button" disabled={google.accountBusy} onClick={() => void google.accountAction("connect", account)}>
                          Approve editing ↗
                        </button>
                      )}
                      {account.status !== "available" && (
                        <button
                          type="button"
                          aria-label={`Disconnect ${account.email}`}
                          disabled={google.accountBusy}
                          onClick={() => void google.accountAction("disconnect", account)}
                        >
                          Disconnect
                        </button>
                      )}
                    </div>
                  </li>
                ))}
              </ul>
            )}
            {accounts.length > 0 && (
              <button type="button" className="widget-footer-button" onClick={() => void sources.manageAccounts()}>
                Manage linked accounts in Kova ↗
              </button>
            )}
            {google.markers.length > 0 && (
              <div className="calendar-marker" role="status">
                <p>Finish connecting in Chrome, then return to Kova.</p>
                <button type="button" onClick={sources.refresh}>
                  Check connection
                </button>
              </div>
            )}
          </>
        )}
      </section>

      {optionsMode && merged.calendars.length > 0 && (
        <section className="calendar-options-group" aria-label="Calendars shown">
          <h3>Calendars shown</h3>
          <p className="widget-note">Kova reads events and busy times from the calendars you select.</p>
          <ul className="calendar-choices">
            {merged.calendars.map((calendar) => {
              const local = calendar.id.startsWith("mac:");
              return (
                <li key={calendar.id}>
                  <label className="calendar-check">
                    <input
                      type="checkbox"
                      checked={sources.shownIds.has(calendar.id)}
                      disabled={!local && (!google.visibility || google.savingVisibility)}
                      onChange={(event) => void sources.setCalendarShown(calendar.id, event.target.checked)}
                    />
                    <span className="calendar-swatch" style={{ background: /^#[0-9a-f]{6}$/i.test(calendar.color) ? calendar.color : undefined }} />
                    {calendar.name}
                    {calendar.account ? ` · ${calendar.account}` : ""}
                    {calendar.freeBusyOnly ? " · Busy times only" : ""}
                  </label>
                </li>
              );
            })}
          </ul>
        </section>
      )}
    </div>
  );
}
