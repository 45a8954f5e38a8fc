// Explains the keyring item that the saved sign-in uses before the system
// asks for the keyring password.

import { useEffect, useRef, type KeyboardEvent } from "react";

export interface SessionGuideProps {
  serviceHost: string;
  identifier: string;
  busy: boolean;
  error: string;
  onClose: () => void;
  onSignIn: () => void;
  onUnlock: () => void;
}

export function SessionGuide(props: SessionGuideProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const notNow = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    notNow.current?.focus();
    return () => before?.focus?.();
  }, []);

  function keys(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      if (!props.busy) props.onClose();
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
      <div className="utility-guide" role="dialog" aria-modal="true" aria-labelledby="utility-guide-title" ref={dialog} onKeyDown={keys}>
        <p className="utility-guide-eyebrow">KOVA · PERMISSION EXPLAINED</p>
        <h2 id="utility-guide-title">Unlock your saved Kova session</h2>
        <p>Kova uses its saved sign-in to load your workspaces and connected services from {props.serviceHost}.</p>
        <h3>What access is used</h3>
        <p>
          One saved keyring item whose service is <code>{props.identifier}</code> and whose account is <code>utility-session</code>. The
          session stays in Kova’s native code and is sent only to {props.serviceHost}.
        </p>
        <h3>What happens next</h3>
        <p>
          Your system may ask for the login keyring password. Check that the dialog names Kova and <code>{props.identifier}</code>, and enter
          the password only in that system dialog.
        </p>
        <p className="utility-guide-choice">
          Allow authorizes this request. Always Allow lets this signed Kova app use the item again. Deny leaves local launcher tools available.
        </p>
        {props.error && (
          <p className="utility-guide-error" role="alert">
            {props.error}
          </p>
        )}
        <div className="utility-guide-buttons">
          <button type="button" ref={notNow} onClick={props.onClose}>
            Not now
          </button>
          <button type="button" onClick={props.onSignIn}>
            Sign in with Chrome ↗
          </button>
          <button type="button" className="is-primary" disabled={props.busy} onClick={props.onUnlock}>
            {props.busy ? "Waiting for macOS…" : "Unlock saved session"}
          </button>
        </div>
      </div>
    </div>
  );
}
