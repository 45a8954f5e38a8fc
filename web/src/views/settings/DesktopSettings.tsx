import { useEffect, useState } from "react";
import { SoftwareUpdateButton } from "../updates/SoftwareUpdateButton";
import { closeCurrentWindow, errorText, isDesktop } from "./core";
import { LauncherPreferences } from "./LauncherPreferences";
import "./settings.css";

/** The desktop-settings window: software updates and the launcher preferences. */
export function DesktopSettings() {
  const [closeError, setCloseError] = useState("");
  const desktop = isDesktop();

  const close = () => {
    setCloseError("");
    closeCurrentWindow().catch((failure: unknown) => setCloseError(errorText(failure)));
  };

  // Escape closes the window, unless something took the key first (a
  // recording shortcut recorder takes it to cancel).
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (event.metaKey || event.ctrlKey || event.altKey || event.shiftKey) return;
      event.preventDefault();
      setCloseError("");
      closeCurrentWindow().catch((failure: unknown) => setCloseError(errorText(failure)));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div className="desktop-shell settings-shell">
      <header className="settings-header">
        <div>
          <span className="settings-brand">kova</span>
          <h1>Desktop settings</h1>
        </div>
        <button type="button" className="settings-done" onClick={close}>
          Done <kbd>Esc</kbd>
        </button>
      </header>
      <main className="settings-main">
        {desktop ? (
          <section className="settings-card software-updates" aria-label="Software updates">
            <div>
              <h2>Software updates</h2>
              <p>Kova checks automatically every four hours.</p>
            </div>
            <SoftwareUpdateButton />
          </section>
        ) : null}
        <LauncherPreferences />
        {closeError ? (
          <p className="error" role="alert">
            {closeError}
          </p>
        ) : null}
      </main>
    </div>
  );
}
