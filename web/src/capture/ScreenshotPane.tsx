// The launcher's Screenshot pane: mode and delay, the capture button, the
// status line, the recent screenshots, where captures are saved and the
// actions on the last saved file.

import { useState } from "react";
import { chordLabel } from "../shortcuts";
import { invoke } from "./core";
import { reopenLast } from "./draftStore";
import { RecentScreenshots } from "./RecentScreenshots";
import { useCaptureStatus } from "./useCaptureStatus";
import { useRecentScreenshots } from "./useRecentScreenshots";
import { STAGE_TEXT, type CaptureMode } from "./types";

export interface ScreenshotHost {
  back: () => void;
  copyText: (text: string) => Promise<unknown>;
  openShortcuts: () => void;
  openSettings: () => void;
}

const MODES: readonly { mode: CaptureMode; label: string; action: string; hint: string }[] = [
  // The area selector takes a window on a click without a drag; Space does nothing there.
  { mode: "area", label: "Area", action: "Capture area", hint: "Drag to select an area, or click a window to capture it. Press Esc to cancel." },
  { mode: "window", label: "Window", action: "Capture window", hint: "Click the window you want to capture. Press Esc to cancel." },
  { mode: "screen", label: "Display", action: "Capture display", hint: "Capture the entire main display. Add a delay to open a menu first." },
  { mode: "record", label: "Record", action: "Start recording", hint: "Record the main display without audio. Choose Stop and Save Recording in the Kova menu bar." },
];

const DELAYS: readonly { seconds: 0 | 3 | 5 | 10; label: string }[] = [
  { seconds: 0, label: "None" },
  { seconds: 3, label: "3s" },
  { seconds: 5, label: "5s" },
  { seconds: 10, label: "10s" },
];

function ModeIcon({ mode }: { mode: CaptureMode }) {
  const paths: Record<CaptureMode, string> = {
    area: "M4 8V4h4M16 4h4v4M20 16v4h-4M8 20H4v-4",
    window: "M3 5h18v14H3zM3 9h18",
    screen: "M3 4h18v12H3zM9 20h6M12 16v4",
    record: "M3 7h12v10H3zM15 10l6-3v10l-6-3",
  };
  return (
    <svg className="capture-mode-icon" viewBox="0 0 24 24" width="24" height="24" aria-hidden="true">
      <path d={paths[mode]} fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function ScreenshotPane({ host }: { host: ScreenshotHost }) {
  const capture = useCaptureStatus();
  const { status, busy, pending, native } = capture;
  const [mode, setMode] = useState<CaptureMode>("area");
  const [delay, setDelay] = useState<0 | 3 | 5 | 10>(0);
  const recents = useRecentScreenshots(native, status?.folder, status?.latest, status?.editing);
  const chosen = MODES.find((entry) => entry.mode === mode) ?? MODES[0]!;
  const denied = status?.screenRecordingAllowed === false && !status?.stage;

  let statusLine = capture.message;
  if (!statusLine) statusLine = status?.stage ? STAGE_TEXT[status.stage] : (status?.notice ?? "");
  if (!status && !capture.error) statusLine = "Opening Screenshot…";
  const alert = capture.error || status?.error || "";

  const location = status?.location ?? null;
  const local = status?.destination.kind === "local";
  const showRetry = Boolean(status?.canRetry && !location && (!local || status?.error));
  const retryLabel = local ? "Retry copy" : status?.error ? "Retry upload" : "Upload last capture";

  return (
    <section className="package-screenshot" aria-label="Screenshot" data-backspace-pane={busy ? undefined : ""}>
      <div className="capture-heading">
        <button type="button" className="capture-back" aria-label="Back to Apps" aria-keyshortcuts="Backspace" disabled={busy} onClick={host.back}>
          <kbd>⌫</kbd> Apps
        </button>
        <h2>Screenshot</h2>
        {status && (
          <button type="button" className="ui-button ui-button-small capture-button" title="Configure capture and annotation shortcuts" onClick={host.openShortcuts}>
            Shortcuts <kbd>{chordLabel(status.shortcut, "global")}</kbd>
          </button>
        )}
      </div>
      {status && (
        <>
          <div className="capture-modes" role="radiogroup" aria-label="Capture mode">
            {MODES.map((entry) => (
              <label key={entry.mode} className="capture-mode" data-checked={entry.mode === mode ? "yes" : "no"}>
                <input type="radio" name="capture-mode" value={entry.mode} checked={entry.mode === mode} disabled={busy} onChange={() => setMode(entry.mode)} />
                <ModeIcon mode={entry.mode} />
                <span>{entry.label}</span>
              </label>
            ))}
          </div>
          <p className="capture-hint">{denied ? "Kova needs Screen Recording access to capture your screen." : chosen.hint}</p>
          <div className="capture-delays" role="radiogroup" aria-label="Delay">
            {DELAYS.map((entry) => (
              <label key={entry.seconds} className="capture-delay" data-checked={entry.seconds === delay ? "yes" : "no"}>
                <input type="radio" name="capture-delay" value={entry.seconds} checked={entry.seconds === delay} disabled={busy} onChange={() => setDelay(entry.seconds)} />
                <span>{entry.label}</span>
              </label>
            ))}
          </div>
          {status.stage === "recording" ? (
            <button type="button" className="ui-button ui-button-small ui-button-primary capture-primary" data-package-autofocus="" autoFocus disabled={pending} onClick={() => void capture.action(() => invoke("capture_stop"))}>
              Stop and Save Recording
            </button>
          ) : denied ? (
            <button type="button" className="ui-button ui-button-small ui-button-primary capture-primary" data-package-autofocus="" autoFocus disabled={pending} onClick={() => void capture.action(() => invoke("capture_open_permissions"))}>
              Open Screen Recording settings
            </button>
          ) : (
            <button
              type="button"
              className="ui-button ui-button-small ui-button-primary capture-primary"
              data-package-autofocus=""
              autoFocus
              disabled={!native || busy}
              onClick={() => void capture.action(() => invoke("capture_start", { mode, delay }))}
            >
              {chosen.action}
            </button>
          )}
        </>
      )}
      <p className="capture-status" role="status">
        {statusLine}
      </p>
      {alert && (
        <p className="package-error" role="alert">
          {alert}
        </p>
      )}
      {status && (
        <>
          <RecentScreenshots
            items={recents.items}
            error={recents.error}
            loading={recents.loading}
            busy={busy}
            open={(name) => void capture.action(() => invoke("capture_edit", { name }))}
            reopen={() => void capture.action(reopenLast)}
            copyText={host.copyText}
          />
          <div className="capture-folder">
            <span>
              Automatically saved to <strong>{status.folder}</strong>
            </span>
            <button type="button" className="ui-button ui-button-small capture-button" onClick={host.openSettings}>
              Screenshot settings…
            </button>
          </div>
          {status.latest && (
            <div className="capture-latest">
              <span>
                Last saved file <strong>{status.latest}</strong>
              </span>
              <div className="capture-latest-actions">
                {status.canAnnotate && (
                  <button type="button" className="ui-button ui-button-small capture-button" disabled={busy} onClick={() => void capture.action(() => invoke("capture_edit", { name: status.latest as string }))}>
                    Annotate in Draw
                  </button>
                )}
                <button type="button" className="ui-button ui-button-small capture-button" onClick={() => void capture.action(() => invoke("capture_reveal"))}>
                  Show in Finder
                </button>
                {location && (
                  <button type="button" className="ui-button ui-button-small capture-button" onClick={() => void capture.action(() => host.copyText(location), "Location copied.")}>
                    Copy {location.startsWith("s3:") ? "S3 URI" : "workspace link"}
                  </button>
                )}
                {showRetry && (
                  <button type="button" className="ui-button ui-button-small capture-button" disabled={busy} onClick={() => void capture.action(() => invoke("capture_retry", { name: status.latest as string }))}>
                    {retryLabel}
                  </button>
                )}
              </div>
            </div>
          )}
        </>
      )}
    </section>
  );
}
