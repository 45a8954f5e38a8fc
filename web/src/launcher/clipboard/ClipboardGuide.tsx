// The "Clipboard history & paste" guide: explains what capture keeps and
// what pasting does, then switches capture on and asks for paste access
// where the system needs it.

import { useEffect, useRef, useState } from "react";
import { Button, Dialog, DialogButtons } from "../../ui";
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

  return (
    <Dialog labelledBy="clipboard-guide-title" className="utility-guide" busy={busy} onClose={onClose} onEnter={() => void proceed(false)}>
      <p className="ui-eyebrow">KOVA · PERMISSION EXPLAINED</p>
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
      <p className="ui-note">
        Pause or clear history in Clipboard; revoke paste access in System Settings. Copy works without paste access. Items reach AI only when you attach them and press
        Send.
      </p>
      {error && (
        <p className="ui-error" role="alert">
          {error}
        </p>
      )}
      <DialogButtons>
        <Button data-autofocus="" onClick={onClose}>
          Not now
        </Button>
        {!captureOn && !paste && (
          <Button disabled={busy} onClick={() => void proceed(true)}>
            Capture only
          </Button>
        )}
        <Button kind="primary" disabled={busy} onClick={() => void proceed(false)}>
          {busy ? "Setting up…" : continueLabel(paste, settings.capturePaused)}
        </Button>
      </DialogButtons>
    </Dialog>
  );
}
