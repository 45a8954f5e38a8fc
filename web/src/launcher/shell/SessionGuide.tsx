// Explains the keyring item that the saved sign-in uses before the system
// asks for the keyring password.

import { Button, Dialog, DialogButtons } from "../../ui";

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
  return (
    <Dialog labelledBy="utility-guide-title" className="utility-guide" busy={props.busy} onClose={props.onClose} onEnter={props.onUnlock}>
      <p className="ui-eyebrow">KOVA · PERMISSION EXPLAINED</p>
      <h2 id="utility-guide-title">Unlock your saved Kova session</h2>
      <p>Kova uses its saved sign-in to load your workspaces and connected services from {props.serviceHost}.</p>
      <h3>What access is used</h3>
      <p>
        One saved keyring item whose service is <code>{props.identifier}</code> and whose account is <code>utility-session</code>. The session
        stays in Kova’s native code and is sent only to {props.serviceHost}.
      </p>
      <h3>What happens next</h3>
      <p>
        Your system may ask for the login keyring password. Check that the dialog names Kova and <code>{props.identifier}</code>, and enter the
        password only in that system dialog.
      </p>
      <p className="ui-note">Allow authorizes this request. Always Allow lets this signed Kova app use the item again. Deny leaves local launcher tools available.</p>
      {props.error && (
        <p className="ui-error" role="alert">
          {props.error}
        </p>
      )}
      <DialogButtons>
        <Button data-autofocus="" onClick={props.onClose}>
          Not now
        </Button>
        <Button onClick={props.onSignIn}>Sign in with Chrome ↗</Button>
        <Button kind="primary" disabled={props.busy} onClick={props.onUnlock}>
          {props.busy ? "Waiting for macOS…" : "Unlock saved session"}
        </Button>
      </DialogButtons>
    </Dialog>
  );
}
