import { useCallback, useEffect, useId, useRef, useState } from "react";
import { chordFromKeyEvent, chordLabel, isReservedChord, sameChord, type ChordScope } from "./chords";
import { errorText, invoke, isDesktop } from "./core";

/** How long a recording waits for a chord; the core gives up later, so this limit always comes first. */
export const RECORDING_LIMIT_MS = 15_000;

export const TIMED_OUT = "Recording timed out. Your shortcut is unchanged.";
const RESERVED_BY_SYSTEM = "That shortcut belongs to macOS. Choose another combination.";
const NEEDS_TOOL_KEY = "Press a letter, number, or a key with Command, Control, or Option.";
const NEEDS_MODIFIER = "Hold Command, Control, or Option with another key.";
// Offered when the launcher's default is taken. Alt+Space, a common choice
// elsewhere, opens the window menu on Linux desktops.
const SPARE_LAUNCHER_CHORD = "Super+Alt+Space";
const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "CapsLock", "Fn"]);

export interface ShortcutRecorderProps {
  value: string;
  onChange: (chord: string) => void;
  disabled?: boolean;
  onEscape?: () => void;
  label?: string;
  defaultValue?: string;
  compact?: boolean;
  allowToolKey?: boolean;
  aliases?: readonly string[];
  /** Where the chord acts: global chords keep Super, window chords read Ctrl as Command. */
  scope?: ChordScope;
}

type Phase = "idle" | "preparing" | "recording";

function newSessionId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/**
 * Records one chord. While a recording runs the core pauses the global
 * shortcuts, so that the pressed chord reaches this page; a random session
 * id pairs each start with its end, whatever happens in between.
 */
export function ShortcutRecorder({
  value,
  onChange,
  disabled = false,
  onEscape,
  label = "Global shortcut",
  defaultValue = "Super+Space",
  compact = false,
  allowToolKey = false,
  aliases,
  scope = "global",
}: ShortcutRecorderProps) {
  const [phase, setPhase] = useState<Phase>("idle");
  const [error, setError] = useState("");
  // The current session; `started` once the core confirmed its start. A
  // session that ends before that is ended by its own start call, so that
  // each id is ended exactly once.
  const session = useRef<{ id: string; started: boolean } | null>(null);
  const mounted = useRef(true);
  const button = useRef<HTMLButtonElement | null>(null);
  const helpId = useId();
  // The latest callbacks, read when a recording ends.
  const latest = useRef({ onChange, onEscape });
  latest.current = { onChange, onEscape };

  const finish = useCallback(async (chord: string | null): Promise<void> => {
    const current = session.current;
    if (!current) return;
    session.current = null;
    if (mounted.current) setPhase("idle");
    if (!current.started) return;
    const { id } = current;
    if (isDesktop()) {
      try {
        await invoke("utility_shortcut_recording", { input: { id, active: false } });
      } catch (failure) {
        if (mounted.current) setError(errorText(failure));
        return;
      }
    }
    if (chord && mounted.current) latest.current.onChange(chord);
  }, []);

  const start = async () => {
    setError("");
    setPhase("preparing");
    const id = newSessionId();
    const begun = { id, started: false };
    session.current = begun;
    if (isDesktop()) {
      try {
        await invoke("utility_shortcut_recording", { input: { id, active: true } });
      } catch (failure) {
        if (session.current === begun) {
          session.current = null;
          if (mounted.current) {
            setPhase("idle");
            setError(errorText(failure));
          }
        }
        return;
      }
    }
    if (!mounted.current || session.current !== begun) {
      if (session.current === begun) session.current = null;
      if (isDesktop()) void invoke("utility_shortcut_recording", { input: { id, active: false } }).catch(() => {});
      return;
    }
    begun.started = true;
    setPhase("recording");
    button.current?.focus();
  };

  // A recorder that goes away ends its session.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      void finish(null);
    };
  }, [finish]);

  useEffect(() => {
    if (phase !== "recording") return;
    const onKey = (event: KeyboardEvent) => {
      // Taken before any other handler of the page: the chord is the user's answer, not a command.
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.repeat) return;
      if (event.key === "Escape") {
        void finish(null).then(() => latest.current.onEscape?.());
        return;
      }
      if (MODIFIER_KEYS.has(event.key)) return;
      const chord = chordFromKeyEvent(event, allowToolKey, scope);
      if (!chord) {
        setError(allowToolKey ? NEEDS_TOOL_KEY : NEEDS_MODIFIER);
        return;
      }
      if (isReservedChord(chord)) {
        setError(RESERVED_BY_SYSTEM);
        return;
      }
      setError("");
      void finish(chord);
    };
    const onBlur = () => void finish(null);
    const timer = window.setTimeout(() => {
      setError(TIMED_OUT);
      void finish(null);
    }, RECORDING_LIMIT_MS);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("blur", onBlur);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", onBlur);
    };
  }, [phase, allowToolKey, scope, finish]);

  const recording = phase === "recording";
  const busy = phase !== "idle";
  const lower = label.toLowerCase();
  const atDefault = sameChord(value, defaultValue);

  let caption = compact ? "Change" : "Record shortcut";
  if (phase === "preparing") caption = "Preparing…";
  else if (recording) caption = onEscape ? "Esc to close" : "Esc to cancel";

  let help =
    defaultValue === "Super+Space"
      ? `Click to record keys. Try ${chordLabel(SPARE_LAUNCHER_CHORD, "global")} if ${chordLabel(defaultValue, "global")} is already in use.`
      : "Click to record your own shortcut. Choose a combination unused by other apps.";
  if (recording) {
    help =
      (allowToolKey ? "Press a letter, number, or modified key." : "Hold modifiers, then press a key.") +
      " Click the field to cancel" +
      (onEscape ? "; Esc closes the launcher." : " or press Esc to cancel.");
  }

  return (
    <div className={["shortcut-recorder", compact ? "compact" : "", recording ? "recording" : ""].filter(Boolean).join(" ")}>
      <div className="shortcut-recorder-label">
        <span>{label}</span>
        {aliases && aliases.length > 0 && atDefault ? <span className="shortcut-recorder-aliases">Also {aliases.join(" / ")}</span> : null}
      </div>
      <div className="shortcut-recorder-controls">
        <button
          ref={button}
          type="button"
          className="shortcut-recorder-field"
          aria-label={recording ? "Cancel shortcut recording" : label === "Global shortcut" ? "Record shortcut" : `Record ${lower}`}
          aria-describedby={helpId}
          disabled={disabled}
          onClick={() => (recording ? void finish(null) : void start())}
          onBlur={() => {
            if (session.current && phase === "recording") void finish(null);
          }}
        >
          <span className="shortcut-recorder-keys">{recording ? "Press your shortcut…" : value ? chordLabel(value, scope) : "Unassigned"}</span>
          <span className="shortcut-recorder-caption">{caption}</span>
        </button>
        {value ? (
          <button type="button" className="quiet" aria-label={`Clear ${lower}`} disabled={disabled || busy} onClick={() => onChange("")}>
            Clear
          </button>
        ) : null}
        <button
          type="button"
          className="quiet"
          aria-label={`Reset ${lower}`}
          disabled={disabled || busy || atDefault}
          onClick={() => onChange(defaultValue)}
        >
          Reset
        </button>
      </div>
      <p id={helpId} className="shortcut-recorder-help">
        {help}
      </p>
      {error ? (
        <p className="error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
