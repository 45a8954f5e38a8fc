import { Fragment, useEffect, useRef, useState } from "react";
import type { ShortcutChoices, ShortcutEntry } from "./catalog";
import { chordFor, chordLabel, chordScopeOf, shortcutConflict } from "./chords";
import { entriesOf, GROUP_HELP, REFERENCE_KEYS, SHORTCUT_GROUPS, type ShortcutGroup } from "./groups";
import { ShortcutIcon, shortcutIcon } from "./ShortcutIcon";
import { ShortcutRecorder } from "./ShortcutRecorder";
import "./shortcuts.css";

/** What the section reads of the launcher settings record. */
export interface ShortcutSectionSettings extends ShortcutChoices {
  launcherEnabled?: boolean;
  shortcutError?: string | null;
}

export interface ShortcutRequest {
  group: ShortcutGroup;
}

export interface ShortcutSettingsProps {
  settings: ShortcutSectionSettings | null;
  disabled?: boolean;
  /** Receives a map of one entry id to its new chord. */
  onChange: (change: Record<string, string>) => void;
  onEscape?: () => void;
  requested?: ShortcutRequest | null;
  /** The compact form of the desktop and launcher settings. */
  keymap?: boolean;
}

/** The keyboard-shortcuts section: one group of the catalogue at a time. */
export function ShortcutSettings({ settings, disabled = false, onChange, onEscape, requested, keymap = false }: ShortcutSettingsProps) {
  const [group, setGroup] = useState<ShortcutGroup>(requested?.group ?? "From anywhere");
  const [openId, setOpenId] = useState<string | null>(null);
  const [showUnassigned, setShowUnassigned] = useState(false);
  const [error, setError] = useState("");
  const heading = useRef<HTMLHeadingElement | null>(null);
  const rows = useRef(new Map<string, HTMLButtonElement>());
  const seenRequest = useRef(requested);

  const switchTo = (next: ShortcutGroup) => {
    setGroup(next);
    setOpenId(null);
    setShowUnassigned(false);
    setError("");
  };

  useEffect(() => {
    if (!requested || requested === seenRequest.current) return;
    seenRequest.current = requested;
    switchTo(requested.group);
    heading.current?.focus({ preventScroll: true });
    heading.current?.scrollIntoView?.({ block: "start" });
  }, [requested]);

  // A saved change re-renders the open row; when focus fell back to the page
  // meanwhile, it goes back to the row.
  const openChord = openId ? chordFor(settings, openId) : null;
  const lastOpen = useRef({ openId, openChord });
  useEffect(() => {
    const before = lastOpen.current;
    lastOpen.current = { openId, openChord };
    if (!openId || before.openId !== openId || before.openChord === openChord) return;
    const active = document.activeElement;
    if (!active || active === document.body) rows.current.get(openId)?.focus();
  }, [openId, openChord]);

  const off = disabled || !settings?.launcherEnabled;

  const change = (entry: ShortcutEntry, chord: string) => {
    const conflict = shortcutConflict(settings, entry.id, chord);
    if (conflict) {
      setError(conflict);
      return;
    }
    setError("");
    // A cleared entry moves to the unassigned list; open it so it stays reachable.
    if (keymap && chord === "") setShowUnassigned(true);
    onChange({ [entry.id]: chord });
  };

  const errorLine = error ? (
    <p className="error" role="alert">
      {error}
    </p>
  ) : null;

  const recorder = (entry: ShortcutEntry) => (
    <ShortcutRecorder
      label={entry.label}
      value={chordFor(settings, entry.id)}
      defaultValue={entry.default}
      aliases={entry.aliases}
      allowToolKey={Boolean(entry.scope)}
      scope={chordScopeOf(entry.id)}
      onEscape={onEscape}
      disabled={off}
      compact
      onChange={(chord) => change(entry, chord)}
    />
  );

  const keymapRow = (entry: ShortcutEntry) => {
    const chord = chordFor(settings, entry.id);
    const open = openId === entry.id;
    return (
      <li key={entry.id} className={open ? "keymap-row open" : "keymap-row"}>
        <button
          ref={(node) => {
            if (node) rows.current.set(entry.id, node);
            else rows.current.delete(entry.id);
          }}
          type="button"
          className="keymap-row-button"
          aria-label={`Edit ${entry.label}`}
          aria-expanded={open}
          onClick={() => {
            setError("");
            setOpenId(open ? null : entry.id);
          }}
        >
          <ShortcutIcon name={shortcutIcon(entry)} />
          <span className="keymap-row-label">{entry.label}</span>
          <kbd className={chord ? "keymap-row-keys" : "keymap-row-keys unassigned"}>{chord ? chordLabel(chord, chordScopeOf(entry.id)) : "Unassigned"}</kbd>
        </button>
        {open ? (
          <div className="keymap-row-editor">
            {recorder(entry)}
            {errorLine}
          </div>
        ) : null}
      </li>
    );
  };

  const entries = entriesOf(group);
  const help = GROUP_HELP[group];
  const showHelp = help && (!keymap || group === "Draw & annotation");
  const Heading = keymap ? "h2" : "h3";

  let body;
  if (group === "Editor & system keys") {
    body = (
      <dl className="shortcut-reference">
        {REFERENCE_KEYS.map(([term, text]) => (
          <Fragment key={term}>
            <dt>{term}</dt>
            <dd>{text}</dd>
          </Fragment>
        ))}
      </dl>
    );
  } else if (keymap) {
    const assigned = entries.filter((entry) => chordFor(settings, entry.id) !== "");
    const unassigned = entries.filter((entry) => chordFor(settings, entry.id) === "");
    body = (
      <>
        <ul className="keymap-list">{assigned.map(keymapRow)}</ul>
        {unassigned.length > 0 ? (
          <>
            <button
              type="button"
              className="keymap-unassigned-toggle"
              aria-expanded={showUnassigned}
              onClick={() => setShowUnassigned((shown) => !shown)}
            >
              <span aria-hidden="true">{showUnassigned ? "⌄" : "›"}</span> {unassigned.length} unassigned{" "}
              {unassigned.length === 1 ? "shortcut" : "shortcuts"}
            </button>
            {showUnassigned ? <ul className="keymap-list">{unassigned.map(keymapRow)}</ul> : null}
          </>
        ) : null}
      </>
    );
  } else {
    body = (
      <>
        <ul className="shortcut-list">
          {entries.map((entry) => (
            <li key={entry.id}>{recorder(entry)}</li>
          ))}
        </ul>
        {errorLine}
      </>
    );
  }

  return (
    <div className={keymap ? "shortcut-settings keymap" : "shortcut-settings"}>
      <Heading ref={heading} tabIndex={-1} className="shortcut-settings-heading">
        Keyboard shortcuts
      </Heading>
      <div role="group" aria-label="Shortcut scope" className="shortcut-scopes">
        {SHORTCUT_GROUPS.map(({ name, short }) => (
          <button
            key={name}
            type="button"
            aria-label={name}
            aria-pressed={group === name}
            onClick={() => {
              if (group !== name) switchTo(name);
            }}
          >
            {keymap ? short : name}
          </button>
        ))}
      </div>
      {group === "From anywhere" && settings?.shortcutError ? (
        <p className="error" role="alert">
          {settings.shortcutError}
        </p>
      ) : null}
      {showHelp || (keymap && !settings?.launcherEnabled && group !== "Editor & system keys") ? (
        <p className="shortcut-help">
          {showHelp ? help : null}
          {showHelp && keymap && !settings?.launcherEnabled ? " " : null}
          {keymap && !settings?.launcherEnabled ? "Enable the launcher to edit shortcuts." : null}
        </p>
      ) : null}
      {body}
    </div>
  );
}
