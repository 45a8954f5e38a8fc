// The "Clipboard history & paste" guide: explains what capture keeps and
// what pasting does, then switches capture on and asks for paste access
// where the system needs it.

import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { call } from "../commands";
import { errorText } from "../core";
import type { UtilitySettings } from "../types";
import { gibCap } from "./clipboardText";

export interface ClipboardGuideProps {
  settings: UtilitySettings;
  /** Whether the settings record has arrived (the limits are shown only then). */
  known: boolean;
  /** Saves settings fields and takes the answered record; throws the failure. */
  save: (input: { capturePaused?: boolean; clipboardSetupPrompted?: boolean }) => Promise<void>;
  /** Marks the prompt as shown in the view's settings at once. */
  markPrompted: () => void;
  onClose: () => void;
}

/** The continue button's text for the current state. */
export function continueLabel(pasteAvailable: boolean, capturePaused: boolean): string {
  if (pasteAvailable) return capturePaused ? "Start clipboard capture" : "Done";
  return capturePaused ? "Enable clipboard & paste" : "Enable paste in macOS";
}

export function ClipboardGuide({ settings, known, save, markPrompted, onClose }: ClipboardGuideProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const notNow = useRef<HTMLButtonElement>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const captureOn = !settings.capturePaused;
  const paste = settings.pasteAvailable;

  // Opening the guide is the prompt: it is marked shown at once.
  const marked = useRef(false);
  useEffect(() => {
    if (marked.current) return;
    marked.current = true;
    markPrompted();
    save({ clipboardSetupPrompted: true }).catch((failure: unknown) => setError(errorText(failure)));
  }, [markPrompted, save]);

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    notNow.current?.focus();
    return () => before?.focus?.();
  }, []);

  async function proceed(captureOnly: boolean) {
    setBusy(true);
    setError("");
    try {
      if (settings.capturePaused) await save({ capturePaused: false });
      if (!captureOnly && !paste) await call("utility_request_paste_access");
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  }

  function keys(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      if (!busy) onClose();
      return;
    }
    if (event.key !== "Tab") return;
    const buttons = [...(dialog.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? [])];
    if (buttons.length === 0) return;
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next = event.shiftKey ? (at <= 0 ? buttons.length - 1 : at - 1) : at === buttons.length - 1 ? 0 : at + 1;
    event.preventDefault();
    buttons[next]!.focus();
  }

  return (
    <div className="utility-modal-backdrop">
      <div className="utility-guide" role="dialog" aria-modal="true" aria-labelledby="clipboard-guide-title" ref={dialog} onKeyDown={keys}>
        <p className="utility-guide-eyebrow">KOVA · PERMISSION EXPLAINED</p>
        <h2 id="clipboard-guide-title">Clipboard history &amp; paste</h2>
        <p>Save new text and images you copy, then paste a selected item into your previous app.</p>
        <h3>
          Clipboard history · <span className={captureOn ? "utility-guide-on" : "utility-guide-off"}>{captureOn ? "On" : "Off"}</span>
        </h3>
        <p>
          History stays on this Mac
          {known && (
            <>
              {" for "}
              {settings.retentionDays}
              {" days, up to "}
              {gibCap(settings.maxBytes)}
              {" GiB"}
            </>
          )}
          . Pinned items survive age expiry and count toward the storage limit. It is never synced to Kova’s servers. Password-manager and concealed items are
          skipped; other copied text can contain private information.
        </p>
        <h3>
          Paste into apps · <span className={paste ? "utility-guide-on" : "utility-guide-off"}>{paste ? "Allowed" : "Needs macOS approval"}</span>
        </h3>
        <p>Accessibility is a broad macOS permission that can let an app control other apps. Kova uses it to send the paste shortcut when you select an item.</p>
        <h3>What happens next</h3>
        <p>
          {captureOn ? "Capture is already on. " : "Capture starts immediately. "}
          {paste
            ? "Paste access is already enabled."
            : "We’ll open System Settings → Privacy & Security → Accessibility. Enable Kova and authenticate there if asked. macOS requires this separate approval; Kova cannot grant it for you."}
        </p>
        <p className="utility-guide-choice">
          Pause or clear history in Clipboard; revoke paste access in System Settings. Copy works without paste access. Items reach AI only when you attach them and press
          Send.
        </p>
        {error && (
          <p className="utility-guide-error" role="alert">
            {error}
          </p>
        )}
        <div className="utility-guide-buttons">
          <button type="button" ref={notNow} onClick={onClose}>
            Not now
          </button>
          {!captureOn && !paste && (
            <button type="button" disabled={busy} onClick={() => void proceed(true)}>
              Capture only
            </button>
          )}
          <button type="button" className="is-primary" disabled={busy} onClick={() => void proceed(false)}>
            {busy ? "Setting up…" : continueLabel(paste, settings.capturePaused)}
          </button>
        </div>
      </div>
    </div>
  );
}
