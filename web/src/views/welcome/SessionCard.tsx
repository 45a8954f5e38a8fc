import { useState } from "react";
import { errorText, invoke, isDesktop } from "./core";
import type { SessionStatus } from "./useSessionStatus";

/** The identifier under which the saved session is kept in the keyring; fixed by the build. */
export const APP_IDENTIFIER = __KOVA_IDENTIFIER__;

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

  // Outside the desktop shell there is nothing to ask: the buttons stay off.
  const desktop = isDesktop();

  const unlock = () => {
    if (!desktop) return;
    setUnlocking(true);
    setAlert("");
    invoke("utility_unlock_session").then(
      () => retry(),
      (failure) => setAlert(errorText(failure)),
    ).finally(() => setUnlocking(false));
  };

  const useLauncher = async () => {
    if (!desktop) return;
    setUsingLauncher(true);
    setAlert("");
    try {
      const settings = (await invoke("utility_settings")) as LauncherSettings;
      if (!settings.launcherEnabled) await invoke("utility_update_settings", { input: { launcherEnabled: true } });
      await invoke("utility_show_launcher");
    } catch (failure) {
      setAlert(errorText(failure));
    } finally {
      setUsingLauncher(false);
    }
  };

  const openDisabled = !desktop || busy || unlocking;
  const reconnectButton = (
    <button type="button" disabled={openDisabled} onClick={onConnect}>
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
            <button type="button" className="primary" disabled={!desktop || unlocking} onClick={unlock}>
              {unlocking ? "Waiting for macOS…" : "Unlock with Keychain"}
            </button>
            {openButton(false)}
            {reconnectButton}
          </>
        ) : null}
        {status === "missing" || status === "expired" ? (
          <>
            <button type="button" className="primary" disabled={!desktop || busy || usingLauncher} onClick={onConnect}>
              {busy ? "Getting code…" : "Connect my workspace"}
            </button>
            <button type="button" disabled={!desktop || busy || usingLauncher} onClick={() => void useLauncher()}>
              Use the launcher for now
            </button>
          </>
        ) : null}
        {status === "unavailable" ? (
          <>
            <button type="button" className="primary" disabled={!desktop} onClick={retry}>
              Try again
            </button>
            {openButton(false)}
            {reconnect ? reconnectButton : null}
          </>
        ) : null}
      </div>
      {alert && (status === "locked" || status === "missing" || status === "expired") ? (
        <p className="error" role="alert">
          {alert}
        </p>
      ) : null}
    </section>
  );
}
