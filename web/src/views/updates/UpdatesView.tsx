import { useState } from "react";
import { closeCurrentWindow, errorText, invoke } from "./core";
import { formatCheckTime, formatDateTime } from "./dates";
import { ReleaseList } from "./ReleaseList";
import type { UpdatePhase, UpdateStatus } from "./types";
import { useUpdateStatus } from "./useUpdateStatus";
import "./updates.css";

const HEADINGS: Record<UpdatePhase, string> = {
  checking: "Checking for updates…",
  current: "You’re up to date",
  ahead: "You’re ahead of the public release",
  noRelease: "No release available",
  downloading: "Downloading update",
  ready: "Ready to update",
  installing: "Restarting Kova…",
  checkFailed: "Couldn’t check for updates",
  downloadFailed: "Couldn’t prepare the update",
};

/** Whole-number floor of the share downloaded, at most 100. */
export function percentOf(downloaded: number, total: number): number {
  if (total <= 0) return 100;
  return Math.min(100, Math.floor((downloaded * 100) / total));
}

function Versions({ status }: { status: UpdateStatus }) {
  const latest = status.latest;
  return (
    <p className="update-versions">
      <span aria-label={`Installed version ${status.installed}`}>{status.installed}</span>
      {latest && latest.isUpgrade ? (
        <>
          {" "}
          <span aria-hidden="true">→</span>{" "}
          <strong aria-label={`Update to ${latest.version}`}>{latest.version}</strong>
        </>
      ) : null}
      {latest && !latest.isUpgrade && latest.version !== status.installed ? (
        <span className="public-release"> Public release {latest.version}</span>
      ) : null}
      {status.phase === "ready" ? <span className="update-badge">Downloaded and verified</span> : null}
    </p>
  );
}

function Progress({ status }: { status: UpdateStatus }) {
  if (status.total === null) {
    return <progress aria-label="Downloading update" />;
  }
  const percent = percentOf(status.downloaded, status.total);
  return (
    <p className="update-progress">
      <progress aria-label="Downloading update" max={100} value={percent} />
      <span>{percent}%</span>
    </p>
  );
}

/** The updates window. */
export function UpdatesView() {
  const { status, error } = useUpdateStatus();
  const [actionError, setActionError] = useState("");
  const phase: UpdatePhase = status?.phase ?? "checking";
  const installing = phase === "installing";

  const act = (action: () => Promise<unknown>) => () => {
    setActionError("");
    action().catch((failure) => setActionError(errorText(failure)));
  };
  const close = act(() => closeCurrentWindow());

  let buttons;
  if (phase === "ready" && status?.latest) {
    const version = status.latest.version;
    buttons = (
      <>
        <button type="button" disabled={installing} onClick={close}>
          Later
        </button>
        <button type="button" className="primary" onClick={act(() => invoke("install_update", { version }))}>
          Restart to update
        </button>
      </>
    );
  } else {
    const showCheck = phase !== "downloading" && phase !== "installing" && !(phase === "checking" && !error);
    buttons = (
      <>
        {showCheck ? (
          <button type="button" onClick={act(() => invoke("check_for_updates"))}>
            {phase === "downloadFailed" ? "Retry download" : "Check again"}
          </button>
        ) : null}
        <button type="button" disabled={installing} onClick={close}>
          Close
        </button>
      </>
    );
  }

  return (
    <main className="desktop-shell updates">
      <header className="updates-header">
        <h1 aria-live="polite">{error || HEADINGS[phase]}</h1>
        {status ? <Versions status={status} /> : null}
        {status && phase === "downloading" ? <Progress status={status} /> : null}
        {phase === "checkFailed" ? <p className="update-hint">Check your connection and try again.</p> : null}
        {phase === "downloadFailed" ? (
          <p className="update-hint">Kova couldn’t download or verify this release. Retry to prepare it.</p>
        ) : null}
      </header>
      <div className="updates-body" tabIndex={0} role="region" aria-label="Scrollable update details">
        {status?.latest ? <ReleaseList notes={status.latest} /> : null}
        {phase === "noRelease" ? <p>No release is currently listed for this Mac.</p> : null}
      </div>
      <footer className="updates-footer">
        {actionError ? (
          <p role="alert" className="update-error">
            {actionError}
          </p>
        ) : null}
        <span className="last-check">
          {status?.checkedAt != null ? (
            <span title={formatDateTime(status.checkedAt)}>Checked {formatCheckTime(status.checkedAt)}</span>
          ) : (
            "Checks every 4 hours"
          )}
        </span>
        {buttons}
      </footer>
    </main>
  );
}
