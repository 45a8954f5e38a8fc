// The launcher's settings page: an overview of destination rows, each
// opening a section. Every change is saved at once, except the two power
// switches, which wait for Apply.

import { CalendarWidget } from "../panel/calendar/CalendarWidget";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { ShortcutSettings } from "../../shortcuts";
import { CaffeinateIconPicker } from "../../views/settings/CaffeinateIconPicker";
import { errorText } from "../core";
import { PaneIcon } from "../PaneIcon";
import type { LoadStatus } from "../shell/useLauncherData";
import { useLearning } from "../root/useRootSources";
import type { UtilitySettings } from "../types";
import type { UpdateSettings } from "../../desktop/commands.generated";
import { LearnedSection } from "./LearnedSection";
import { ScreenshotSection } from "./ScreenshotSection";
import {
  calendarValue,
  changedPower,
  clipboardValue,
  learnedValue,
  powerBarText,
  shortcutsValue,
  type PowerValues,
  type SettingsSection,
} from "./settingsValues";
import "./settings-page.css";

export interface SettingsRequest {
  section: "overview" | "screenshot" | "shortcuts";
  /** A new number for every request, so that the same section can be asked for again. */
  serial: number;
}

export interface SettingsPageProps {
  desktop: boolean;
  settings: UtilitySettings;
  status: LoadStatus;
  reload: () => void;
  /** Sends the changed fields; takes the answered record or throws the failure. */
  save: (input: UpdateSettings) => Promise<void>;
  setNotice: (text: string) => void;
  request: SettingsRequest;
  workspaceLabel: string;
  account: { id: string; email: string } | null;
  nameOf: (path: string) => string;
  openClipboardGuide: () => void;
  openSessionGuide: () => void;
  showWorkspace: () => void;
  hideLauncher: () => void;
  /** The calendar options: the selected workspace's access and the sign-in. */
  calendar?: { org: string | null; aiState: string; connectKova: () => void };
}

const ignoreCount = () => {};

const TRAVEL_MODES = [
  ["walking", "Walking"],
  ["transit", "Transit"],
  ["driving", "Driving"],
] as const;

const SECTION_TITLES: Record<Exclude<SettingsSection, "overview">, string> = {
  shortcuts: "Keyboard shortcuts",
  screenshot: "Screenshot settings",
  calendar: "Calendar",
  workspace: "AI workspace",
  learned: "Learned shortcuts",
};

function Switch({ label, aria, checked, disabled, onChange }: { label: string; aria: string; checked: boolean; disabled: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="launcher-settings-switch">
      <span>{label}</span>
      <input type="checkbox" role="switch" aria-label={aria} checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
    </label>
  );
}

function DestinationRow({ id, icon, label, value, onOpen, rowRef }: {
  id: string;
  icon: string;
  label: string;
  value: ReactNode;
  onOpen: () => void;
  rowRef: (element: HTMLButtonElement | null) => void;
}) {
  return (
    <button type="button" className="launcher-settings-row" data-section={id} ref={rowRef} onClick={onOpen}>
      <PaneIcon id={icon} className="launcher-settings-row-icon" />
      <span className="launcher-settings-row-label">{label}</span>
      <span className="launcher-settings-row-value">{value}</span>
      <span className="launcher-settings-row-chevron" aria-hidden="true">
        ›
      </span>
    </button>
  );
}

export function SettingsPage(props: SettingsPageProps) {
  const { settings, save, setNotice } = props;
  const [section, setSection] = useState<SettingsSection>(props.request.section);
  const [pending, setPending] = useState<PowerValues>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const busyRef = useRef(false);
  const pane = useRef<HTMLDivElement>(null);
  const back = useRef<HTMLButtonElement>(null);
  const rows = useRef(new Map<string, HTMLButtonElement>());
  const left = useRef<SettingsSection | null>(null);
  const learning = useLearning(props.desktop);

  // The shell asks for a section when the launcher opens on this page.
  const seenRequest = useRef(props.request.serial);
  useEffect(() => {
    if (props.request.serial === seenRequest.current) return;
    seenRequest.current = props.request.serial;
    left.current = null;
    setSection(props.request.section);
  }, [props.request]);

  // A pending switch is dropped once the stored value changes under it.
  useEffect(() => setPending(({ launcherEnabled: _dropped, ...rest }) => rest), [settings.launcherEnabled]);
  useEffect(() => setPending(({ launchAtLogin: _dropped, ...rest }) => rest), [settings.launchAtLogin]);

  useEffect(() => {
    pane.current?.scrollTo?.({ top: 0 });
    if (section === "overview") {
      if (left.current) rows.current.get(left.current)?.focus();
    } else {
      back.current?.focus();
    }
  }, [section]);

  const open = (next: SettingsSection) => {
    left.current = null;
    setSection(next);
  };
  const toOverview = () => {
    left.current = section;
    setSection("overview");
  };

  /** One save at a time; a failure shows at the foot of the page. */
  const change = useCallback(
    async (input: UpdateSettings): Promise<boolean> => {
      if (busyRef.current) return false;
      busyRef.current = true;
      setBusy(true);
      setError("");
      try {
        await save(input);
        setNotice("Settings saved");
        return true;
      } catch (failure) {
        setError(errorText(failure));
        return false;
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [save, setNotice],
  );

  if (props.status !== "ready") {
    return (
      <section className="launcher-settings" aria-label="Launcher settings">
        <h2 className="launcher-settings-title">Launcher settings</h2>
        {props.status === "error" ? (
          <button type="button" className="ui-button ui-button-small launcher-settings-retry" onClick={props.reload}>
            Retry settings
          </button>
        ) : (
          <p className="launcher-settings-note">Loading launcher settings…</p>
        )}
      </section>
    );
  }

  const changed = changedPower(pending, settings);
  const bar = powerBarText(changed);
  const launcherOn = pending.launcherEnabled ?? settings.launcherEnabled;
  const loginOn = pending.launchAtLogin ?? settings.launchAtLogin ?? false;
  const rowRef = (id: string) => (element: HTMLButtonElement | null) => {
    if (element) rows.current.set(id, element);
    else rows.current.delete(id);
  };

  let body: ReactNode;
  if (section === "overview") {
    body = (
      <>
        <h2 className="launcher-settings-title">Launcher settings</h2>
        <div className="launcher-settings-power">
          <kbd className="launcher-settings-command-key" aria-hidden="true">
            ⌘
          </kbd>
          <div className="launcher-settings-switches">
            <Switch label="Enable launcher" aria="Enable launcher" checked={launcherOn} disabled={busy} onChange={(on) => setPending((before) => ({ ...before, launcherEnabled: on }))} />
            <Switch label="Start at login" aria="Start Kova at login" checked={loginOn} disabled={busy} onChange={(on) => setPending((before) => ({ ...before, launchAtLogin: on }))} />
          </div>
        </div>
        {bar && (
          <div className={`launcher-settings-apply${changed.launcherEnabled === false ? " is-warning" : ""}`}>
            <span>{bar}</span>
            <button type="button" className="ui-button ui-button-small ui-button-primary" disabled={busy} onClick={() => void change(changed).then(() => setPending({}))}>
              {busy ? "Applying…" : "Apply"}
            </button>
          </div>
        )}
        <div className="launcher-settings-rows">
          <DestinationRow id="shortcuts" icon="keyboard" label="Keyboard shortcuts" value={<kbd>{shortcutsValue(settings)}</kbd>} onOpen={() => open("shortcuts")} rowRef={rowRef("shortcuts")} />
          <DestinationRow id="clipboard" icon="clipboard" label="Clipboard & paste" value={clipboardValue(settings)} onOpen={props.openClipboardGuide} rowRef={rowRef("clipboard")} />
          <DestinationRow id="screenshot" icon="screenshot" label="Screenshot settings" value="Save folder" onOpen={() => open("screenshot")} rowRef={rowRef("screenshot")} />
          {settings.caffeinateIconStyle && (
            <div className="launcher-settings-caffeinate">
              <CaffeinateIconPicker value={settings.caffeinateIconStyle} disabled={busy} onChange={(style) => void change({ caffeinateIconStyle: style })} />
            </div>
          )}
          <DestinationRow id="calendar" icon="calendar" label="Calendar" value={calendarValue(settings)} onOpen={() => open("calendar")} rowRef={rowRef("calendar")} />
          <DestinationRow id="workspace" icon="chat" label="AI workspace" value={props.workspaceLabel} onOpen={() => open("workspace")} rowRef={rowRef("workspace")} />
          <DestinationRow
            id="learned"
            icon="learned"
            label="Learned shortcuts"
            value={learnedValue(learning.loaded, learning.error, learning.learning.items.length)}
            onOpen={() => open("learned")}
            rowRef={rowRef("learned")}
          />
        </div>
        {settings.shortcutError && (
          <p className="launcher-settings-error" role="alert">
            {settings.shortcutError}
          </p>
        )}
      </>
    );
  } else {
    let content: ReactNode = null;
    if (section === "shortcuts") {
      content = (
        <ShortcutSettings
          keymap
          settings={settings}
          disabled={busy}
          onChange={(shortcuts) => void change({ shortcuts })}
          onEscape={props.hideLauncher}
        />
      );
    } else if (section === "screenshot") {
      content = <ScreenshotSection desktop={props.desktop} account={props.account} />;
    } else if (section === "calendar") {
      content = (
        <div className="launcher-settings-section-body">
          {settings.calendarTravelMode && (
            <fieldset className="launcher-settings-form" disabled={busy}>
              <legend>Travel between meetings</legend>
              <div className="launcher-settings-choices">
                {TRAVEL_MODES.map(([value, label]) => (
                  <label key={value}>
                    <input
                      type="radio"
                      name="travel-mode"
                      value={value}
                      checked={settings.calendarTravelMode === value}
                      onChange={() => void change({ calendarTravelMode: value })}
                    />
                    {label}
                  </label>
                ))}
              </div>
              <p className="launcher-settings-note">Apple Maps estimates when to leave using the locations on your invitations.</p>
            </fieldset>
          )}
          {props.calendar && (
            <div className="side-panel launcher-settings-calendar">
              <CalendarWidget
                optionsMode
                org={props.calendar.org}
                aiState={props.calendar.aiState}
                travelMode={settings.calendarTravelMode ?? null}
                query=""
                actionsChord=""
                connectKova={props.calendar.connectKova}
                onCount={ignoreCount}
              />
            </div>
          )}
        </div>
      );
    } else if (section === "workspace") {
      content = (
        <div className="launcher-settings-section-body">
          <p className="launcher-settings-note">Your conversations are private to you in the selected workspace.</p>
          <div className="launcher-settings-rows">
            <button type="button" className="launcher-settings-row" onClick={props.openSessionGuide}>
              <PaneIcon id="key" className="launcher-settings-row-icon" />
              <span className="launcher-settings-row-label">Explain Keychain access…</span>
            </button>
            <button type="button" className="launcher-settings-row" onClick={props.showWorkspace}>
              <PaneIcon id="mail" className="launcher-settings-row-icon" />
              <span className="launcher-settings-row-label">Manage accounts in Kova ↗</span>
            </button>
          </div>
        </div>
      );
    } else {
      content = (
        <LearnedSection
          learning={learning.learning}
          loaded={learning.loaded}
          error={learning.error}
          busy={learning.busy}
          nameOf={props.nameOf}
          retry={() => void learning.load()}
          undo={(token) => void learning.undo(token).catch(() => undefined)}
          change={(query, action, revision) => void learning.change(query, action, revision)}
        />
      );
    }
    body = (
      <>
        <button type="button" className="launcher-settings-back" ref={back} aria-label="Back to launcher settings" onClick={toOverview}>
          <span aria-hidden="true">‹</span> Launcher settings
        </button>
        <h2 className="launcher-settings-title">{SECTION_TITLES[section]}</h2>
        {content}
      </>
    );
  }

  return (
    <section className="launcher-settings" aria-label="Launcher settings">
      <div className="launcher-settings-pane" ref={pane}>
        {body}
      </div>
      {error && (
        <p className="launcher-settings-error launcher-settings-save-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
