import { useEffect, useRef, useState } from "react";
import { errorText } from "./core";
import { ShortcutSettings, type ShortcutRequest, type ShortcutSectionSettings } from "./ShortcutSettings";

export interface ShortcutDialogProps {
  settings: ShortcutSectionSettings | null;
  requested?: ShortcutRequest | null;
  /** Saves one change; the section stays disabled until it settles. */
  onSave: (change: Record<string, string>) => Promise<unknown>;
  onClose: () => void;
}

/** The keyboard-shortcuts section in a modal dialog. */
export function ShortcutDialog({ settings, requested, onSave, onClose }: ShortcutDialogProps) {
  const dialog = useRef<HTMLDialogElement | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const element = dialog.current;
    if (element && !element.open) {
      if (typeof element.showModal === "function") element.showModal();
      else element.setAttribute("open", "");
    }
    return () => {
      live.current = false;
      if (element?.open && typeof element.close === "function") element.close();
      previous?.focus();
    };
  }, []);

  const save = (change: Record<string, string>) => {
    setSaving(true);
    setError("");
    onSave(change).then(
      () => undefined,
      (failure: unknown) => {
        if (live.current) setError(errorText(failure));
      },
    ).finally(() => {
      if (live.current) setSaving(false);
    });
  };

  return (
    <dialog
      ref={dialog}
      className="shortcut-settings-dialog"
      aria-label="Keyboard shortcuts"
      onCancel={(event) => {
        // The owner decides: it unmounts the dialog, which closes it.
        event.preventDefault();
        onClose();
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape" && !event.defaultPrevented) {
          event.preventDefault();
          onClose();
        }
      }}
    >
      <header className="shortcut-settings-dialog-header">
        <button type="button" onClick={onClose}>
          Done <kbd>Esc</kbd>
        </button>
      </header>
      <ShortcutSettings settings={settings} requested={requested} disabled={saving} onChange={save} />
      {error ? (
        <p className="error" role="alert">
          {error}
        </p>
      ) : null}
    </dialog>
  );
}
