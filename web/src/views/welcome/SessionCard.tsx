import { useState } from "react";
import { invoke } from "./core";
import { failureText } from "./steps";
import type { SessionStatus } from "./useSessionStatus";

/** The identifier under which the saved session is kept in the keyring. */
export const APP_IDENTIFIER = "com.kova.native";

interface Props {
  status: SessionStatus;
  retry: () => void;
  busy: boolean;
  reconnect: boolean;
  onConnect: () => void;
  onOpenWorkspace: () => void;
}

const HEADINGS: Record<SessionStatus, string> = {
  checking: "Checking your saved session…",
  connected: "You’re signed in",
  locked: "Unlock your saved session",
  missing: "Connect Kova",
  expired: "Your session has expired",
  unavailable: "Couldn’t check your session",
};

interface LauncherSettings {
  launcherEnabled?: boolean;
}

export function SessionCard({ status, retry, busy, reconnect, onConnect, onOpenWorkspace }: Props) {
  const [unlocking, setUnlocking] = useState(false);
  const [usingLauncher, setUsingLauncher] = useState(false);
  const [alert, setAlert] = useState("");

  const unlock = () => {
    setUnlocking(true);
    setAlert("");
    invoke("utility_unlock_session").then(
      () => retry(),
      (failure) => setAlert(failureText(failure)),
    ).finally(() => setUnlocking(false));
  };

  const useLauncher = async () => {
    setUsingLauncher(true);
    setAlert("");
    try {
      const settings = await invoke<LauncherSettings>("utility_settings");
      if (!settings.launcherEnabled) await invoke("utility_update_settings", { input: { launcherEnabled: true } });
      await invoke("utility_show_launcher");
    } catch (failure) {
      setAlert(failureText(failure));
    } finally {
      setUsingLauncher(false);
    }
  };

  const openDisabled = busy || unlocking;
  const reconnectButton = (
    <button type="button" disabled={busy || unlocking} onClick={onConnect}>
      Reconnect in Chrome ↗
    </button>
  );
  const openButton = (primary: boolean) => (
    <button type="button" className={primary ? "primary" : undefined} disabled={openDisabled} onClick={onOpenWorkspace}>
      Open workspace
    </button>
  );

  return (
    <section className="welcome-session">
      <h3 aria-live="polite">{HEADINGS[status]}</h3>
      {status === "locked" ? (
        <p>
          In the macOS dialog, check that Kova is requesting <strong>{APP_IDENTIFIER}</strong> from your login Keychain.
        </p>
      ) : null}
      {status === "missing" || status === "expired" ? <p>Confirm your account in Chrome to open your workspace.</p> : null}
      {status === "unavailable" ? <p>Check your connection and try again.</p> : null}
      <div className="welcome-actions">
        {status === "checking" ? openButton(false) : null}
        {status === "connected" ? (
          <>
            {openButton(true)}
            {reconnect ? reconnectButton : null}
          </>
        ) : null}
        {status === "locked" ? (
          <>
            <button type="button" className="primary" disabled={unlocking} onClick={unlock}>
              {unlocking ? "Waiting for macOS…" : "Unlock with Keychain"}
            </button>
            {openButton(false)}
            {reconnectButton}
          </>
        ) : null}
        {status === "missing" || status === "expired" ? (
          <>
            <button type="button" className="primary" disabled={busy || usingLauncher} onClick={onConnect}>
              {busy ? "Getting code…" : "Connect my workspace"}
            </button>
            <button type="button" disabled={busy || usingLauncher} onClick={() => void useLauncher()}>
              Use the launcher for now
            </button>
          </>
        ) : null}
        {status === "unavailable" ? (
          <>
            <button type="button" className="primary" onClick={retry}>
              Try again
            </button>
            {openButton(false)}
            {reconnect ? reconnectButton : null}
          </>
        ) : null}
      </div>
      {alert && (status === "locked" || status === "missing" || status === "expired") ? (
        <p className="welcome-error" role="alert">
          {alert}
        </p>
      ) : null}
    </section>
  );
}
