import { useState } from "react";
import { chordFor, chordLabel, shortcutConflict, ShortcutRecorder, ShortcutSettings } from "../../shortcuts";
import { CaffeinateIconPicker } from "./CaffeinateIconPicker";
import { errorText, invoke, isDesktop } from "./core";
import { ScreenRecordingCard } from "./ScreenRecordingCard";
import { SettingsRow } from "./SettingsRow";
import { useLauncherSettings } from "./useLauncherSettings";
import { useShortcutTrial } from "./useShortcutTrial";
import type { UtilitySettings } from "./utilitySettings";
import "./settings.css";

function Switch({ label, checked, disabled, onChange }: { label: string; checked: boolean; disabled: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="preference-switch">
      <span>{label}</span>
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
    </label>
  );
}

/** The tour's trial of the launcher shortcut, ending in the launcher's calculator. */
function ShortcutTrial({ settings, busy, save, setError }: {
  settings: UtilitySettings;
  busy: boolean;
  save: ReturnType<typeof useLauncherSettings>["save"];
  setError: (text: string) => void;
}) {
  const [choosing, setChoosing] = useState(false);
  const chord = chordFor(settings, "hotkey");
  const trialChord = settings.launcherEnabled && !settings.launcherShortcutError ? chord : "";
  const done = useShortcutTrial(trialChord);

  const record = async (next: string) => {
    const conflict = shortcutConflict(settings, "hotkey", next);
    if (conflict) {
      setError(conflict);
      return;
    }
    if (await save({ shortcuts: { hotkey: next } })) setChoosing(false);
  };

  return (
    <section className="shortcut-trial" aria-label="Try your launcher shortcut">
      {settings.launcherShortcutError ? (
        <p className="error" role="alert">
          {settings.launcherShortcutError}
        </p>
      ) : null}
      {!settings.launcherShortcutError && chord ? (
        <p className={done ? "shortcut-trial-status done" : "shortcut-trial-status"} role="status">
          {done ? (
            "Your shortcut worked. 12 × 8 = 96."
          ) : (
            <>
              Press <kbd>{chordLabel(chord, "global")}</kbd> and type <strong>12 × 8</strong>. Press Esc to return.
            </>
          )}
        </p>
      ) : null}
      {!chord ? <p className="shortcut-trial-status">The launcher has no shortcut assigned.</p> : null}
      {choosing ? (
        <ShortcutRecorder label="Global shortcut" value={chord} disabled={busy} onChange={(next) => void record(next)} />
      ) : (
        <button type="button" onClick={() => setChoosing(true)}>
          Choose another shortcut
        </button>
      )}
    </section>
  );
}

/**
 * The launcher preferences: the full block of the desktop settings, or the
 * tour's shorter onboarding form with its shortcut trial. Every value lives
 * in the core's launcher settings.
 */
export function LauncherPreferences({ onboarding = false }: { onboarding?: boolean }) {
  const { settings, error, busy, saveFailed, save } = useLauncherSettings();
  const [localError, setLocalError] = useState("");
  const [opening, setOpening] = useState(false);
  const desktop = isDesktop();
  const enabled = settings?.launcherEnabled ?? false;
  const shownError = localError || error;

  const saveChange: typeof save = (change) => {
    setLocalError("");
    return save(change);
  };

  const openLauncher = () => {
    setLocalError("");
    if (!desktop) return;
    setOpening(true);
    invoke("utility_show_launcher")
      .catch((failure: unknown) => setLocalError(errorText(failure)))
      .finally(() => setOpening(false));
  };

  const launcherSwitch = (
    <Switch label="Enable launcher" checked={enabled} disabled={busy || !settings} onChange={(on) => void saveChange({ launcherEnabled: on })} />
  );

  let saveState = "Changes save automatically";
  if (busy) saveState = "Saving…";
  else if (saveFailed) saveState = "Changes not saved";

  const footer = (
    <footer className="preferences-footer">
      <p className="preferences-status">
        {settings ? `Launcher ${enabled ? "on" : "off"}` : "Loading desktop preferences…"}
        {onboarding ? null : <span className="preferences-save-state"> · {saveState}</span>}
      </p>
      {enabled ? (
        <button type="button" className="primary" disabled={busy || opening} onClick={openLauncher}>
          Open launcher ↗
        </button>
      ) : null}
    </footer>
  );

  const errorLine = shownError ? (
    <p className="error" role="alert">
      {shownError}
    </p>
  ) : null;

  if (onboarding) {
    return (
      <section className="launcher-preferences" aria-label="Desktop launcher">
        <div className="preferences-switches">{launcherSwitch}</div>
        {settings && enabled ? <ShortcutTrial settings={settings} busy={busy} save={saveChange} setError={setLocalError} /> : null}
        {errorLine}
        {footer}
      </section>
    );
  }

  const hotkey = settings ? chordFor(settings, "hotkey") : "";
  return (
    <section className="launcher-preferences compact-preferences" aria-label="Desktop launcher">
      <header className="preferences-header">
        <h2>Launcher</h2>
        <div className="preferences-switches">
          <Switch
            label="Start at login"
            checked={settings?.launchAtLogin ?? false}
            disabled={busy || !settings}
            onChange={(on) => void saveChange({ launchAtLogin: on })}
          />
          {launcherSwitch}
        </div>
      </header>
      <div className="preferences-rows">
        <SettingsRow label="Keyboard shortcuts" icon="keyboard" value={settings ? (hotkey ? chordLabel(hotkey, "global") : "Unassigned") : "Loading…"}>
          <ShortcutSettings settings={settings} disabled={busy} keymap onChange={(change) => void saveChange({ shortcuts: change })} />
        </SettingsRow>
        {settings?.caffeinateIconStyle ? (
          <CaffeinateIconPicker
            value={settings.caffeinateIconStyle}
            disabled={busy}
            onChange={(style) => void saveChange({ caffeinateIconStyle: style })}
          />
        ) : null}
      </div>
      <ScreenRecordingCard enabled={enabled} />
      <dl className="preferences-notes">
        <div>
          <dt>Clipboard</dt>
          <dd>
            {settings ? (settings.capturePaused ? "Capture is paused." : "Capture is on.") : "Capture starts paused."} History stays on this Mac. Manage
            capture and paste access in Clipboard History.
          </dd>
        </div>
        <div>
          <dt>Workspace AI</dt>
          <dd>Local tools need no account. AI asks before unlocking your saved Kova session in Keychain.</dd>
        </div>
      </dl>
      {settings?.shortcutError ? (
        <p className="error" role="alert">
          {settings.shortcutError} You can still open the launcher from the menu.
        </p>
      ) : null}
      {errorLine}
      {footer}
    </section>
  );
}
