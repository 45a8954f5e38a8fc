// The windows chosen for the next message, shown in the composer.

import type { DesktopTarget } from "./desktopTools";

export interface SelectedWindowsProps {
  windows: readonly DesktopTarget[];
  local: boolean;
  onRemove: (id: string) => void;
}

export function SelectedWindows({ windows, local, onRemove }: SelectedWindowsProps) {
  if (windows.length === 0) return null;
  return (
    <div className="desktop-selected" role="group" aria-label="Selected Mac windows">
      <span className="desktop-selected-note">Next message to {local ? "your local model" : "workspace AI"}</span>
      {windows.map((window) => (
        <button
          key={window.id}
          type="button"
          className="desktop-chip"
          title={window.title}
          aria-label={`Remove ${window.app} window ${window.title}`}
          onClick={() => onRemove(window.id)}
        >
          {window.app}
          {" · "}
          {window.title}
          {" ×"}
        </button>
      ))}
    </div>
  );
}
