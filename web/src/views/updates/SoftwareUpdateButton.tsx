import { useState } from "react";
import { invoke } from "./core";
import { updateAvailable, type UpdateStatus } from "./types";
import { useUpdateStatus } from "./useUpdateStatus";
import "./updates.css";

const BUTTON_TEXT: Partial<Record<string, string>> = {
  checking: "Checking for updates…",
  ahead: "Ahead of the public release",
  noRelease: "Software updates",
  installing: "Software updates",
  checkFailed: "Update check unavailable",
};

export function buttonText(status: UpdateStatus | null, onlyAvailable: boolean): string {
  if (!status) return "Software updates";
  if (updateAvailable(status.phase) && status.latest) {
    return onlyAvailable
      ? `Update to ${status.latest.version}`
      : `Update · ${status.installed} → ${status.latest.version}`;
  }
  if (status.phase === "current") return `Up to date · ${status.installed}`;
  return BUTTON_TEXT[status.phase] ?? "Software updates";
}

function tooltip(status: UpdateStatus | null): string {
  if (!status) return "View software updates";
  const latest = status.latest ? ` · Latest release: ${status.latest.version}` : "";
  return `Installed: ${status.installed}${latest}`;
}

/** The compact update status; opens the updates window. */
export function SoftwareUpdateButton({ onlyAvailable = false }: { onlyAvailable?: boolean }) {
  const { status } = useUpdateStatus();
  const [error, setError] = useState("");
  const available = status !== null && updateAvailable(status.phase);
  if (onlyAvailable && !available) return null;

  const open = () => {
    setError("");
    invoke("show_updates").catch(() => setError("Could not open software updates."));
  };
  return (
    <span className="software-update">
      <button
        type="button"
        className={available ? "software-update-button available" : "software-update-button"}
        title={tooltip(status)}
        onClick={open}
      >
        {buttonText(status, onlyAvailable)}
      </button>
      {error ? (
        <span role="alert" className="software-update-error">
          {error}
        </span>
      ) : null}
    </span>
  );
}
