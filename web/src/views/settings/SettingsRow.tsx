import { useId, useState, type ReactNode } from "react";
import { ShortcutIcon, type IconName } from "../../shortcuts";

export interface SettingsRowProps {
  label: string;
  icon: IconName;
  value: ReactNode;
  children: ReactNode;
}

/** A full-width row that opens its body below it; the body exists only while open. */
export function SettingsRow({ label, icon, value, children }: SettingsRowProps) {
  const [open, setOpen] = useState(false);
  const labelId = useId();
  const valueId = useId();
  const bodyId = useId();
  return (
    <div className={open ? "settings-row open" : "settings-row"}>
      <button
        type="button"
        className="settings-row-button"
        aria-labelledby={labelId}
        aria-describedby={valueId}
        aria-expanded={open}
        aria-controls={open ? bodyId : undefined}
        onClick={() => setOpen((shown) => !shown)}
      >
        <ShortcutIcon name={icon} className="settings-row-icon" />
        <span id={labelId} className="settings-row-label">
          {label}
        </span>
        <span id={valueId} className="settings-row-value">
          {value}
        </span>
        <span className="settings-row-chevron" aria-hidden="true">
          ›
        </span>
      </button>
      {open ? (
        <div id={bodyId} className="settings-row-body">
          {children}
        </div>
      ) : null}
    </div>
  );
}
