import { useCallback, useEffect, useState } from "react";
import { errorText, invoke, isDesktop } from "./core";
import { useLatestRequest } from "./useLatestRequest";

type Permission = boolean | "failed" | null;

/**
 * Whether screen capture is allowed. Asked when shown and whenever the
 * window gains focus, so that access granted in the system's settings shows
 * without a click.
 */
export function ScreenRecordingCard({ enabled }: { enabled: boolean }) {
  const desktop = isDesktop();
  const [permission, setPermission] = useState<Permission>(null);
  const [error, setError] = useState("");
  const [opening, setOpening] = useState(false);
  const requests = useLatestRequest();

  const fetchStatus = useCallback(() => {
    const request = requests.begin();
    invoke("capture_permission_status").then(
      (answer) => {
        if (!requests.current(request)) return;
        setPermission(answer === true);
        setError("");
      },
      (failure: unknown) => {
        if (!requests.current(request)) return;
        setPermission("failed");
        setError(errorText(failure));
      },
    );
  }, [requests]);

  useEffect(() => {
    if (!desktop || !enabled) return;
    fetchStatus();
    window.addEventListener("focus", fetchStatus);
    return () => window.removeEventListener("focus", fetchStatus);
  }, [desktop, enabled, fetchStatus]);

  const openSettings = () => {
    setOpening(true);
    setError("");
    invoke("capture_open_permissions")
      .then(
        () => fetchStatus(),
        (failure: unknown) => setError(errorText(failure)),
      )
      .finally(() => setOpening(false));
  };

  let status = "Checking…";
  if (!desktop) status = "Mac app";
  else if (!enabled) status = "Optional";
  else if (permission === true) status = "Allowed";
  else if (permission === false) status = "Needs access";
  else if (permission === "failed") status = "Unavailable";

  const tone = !desktop || !enabled ? "neutral" : permission === true ? "good" : permission === false || permission === "failed" ? "warn" : "neutral";

  return (
    <section className="screen-recording-card" aria-label="Screen Recording permission">
      <h3>
        Screen Recording{" "}
        <span className={`permission-status ${tone}`} aria-live="polite">
          {status}
        </span>
      </h3>
      <p>Screenshot uses this access to capture an area, a window, or a recording.</p>
      {error ? (
        <p className="error" role="alert">
          {error}
        </p>
      ) : null}
      {desktop && enabled && permission === false ? (
        <button type="button" disabled={opening} onClick={openSettings}>
          Open Screen Recording settings
        </button>
      ) : null}
    </section>
  );
}
