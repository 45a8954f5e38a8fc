import { useState } from "react";
import { invoke, isDesktop } from "./core";
import { updateAvailable, useUpdateStatus, type UpdateStatus } from "./useUpdateStatus";

function buttonText(status: UpdateStatus | null, onlyAvailable: boolean): string {
  if (!status) return "Software updates";
  if (updateAvailable(status) && status.latest) {
    return onlyAvailable ? `Update to ${status.latest.version}` : `Update · ${status.installed} → ${status.latest.version}`;
  }
  switch (status.phase) {
    case "checking":
      return "Checking for updates…";
    case "current":
      return `Up to date · ${status.installed}`;
    case "ahead":
      return "Ahead of the public release";
    case "checkFailed":
      return "Update check unavailable";
    default:
      return "Software updates";
  }
}

/** The update state in one button that opens the updates window. */
export function SoftwareUpdateButton({ onlyAvailable = false }: { onlyAvailable?: boolean }) {
  const { status } = useUpdateStatus();
  const [error, setError] = useState("");
  const available = updateAvailable(status);
  if (onlyAvailable && !available) return null;

  const tooltip = status
    ? `Installed: ${status.installed}${status.latest ? ` · Latest release: ${status.latest.version}` : ""}`
    : "View software updates";

  const open = () => {
    setError("");
    if (!isDesktop()) return;
    invoke("show_updates").catch(() => setError("Could not open software updates."));
  };

  return (
    <span className="software-update">
      <button type="button" className={available ? "software-update-button available" : "software-update-button"} title={tooltip} onClick={open}>
        {buttonText(status, onlyAvailable)}
      </button>
      {error ? (
        <span className="error" role="alert">
          {error}
        </span>
      ) : null}
    </span>
  );
}
