import { useEffect, useRef, useState } from "react";
import { Button, Dialog } from "../ui";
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
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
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

  // Escape belongs to the recorder while it records: it cancels the
  // recording there and marks the key handled, so the dialog stays.
  return (
    <Dialog label="Keyboard shortcuts" size="wide" className="shortcut-settings-dialog" onClose={onClose}>
      <header className="shortcut-settings-dialog-header">
        <Button small onClick={onClose}>
          Done <kbd>Esc</kbd>
        </Button>
      </header>
      <ShortcutSettings settings={settings} requested={requested} disabled={saving} onChange={save} />
      {error ? (
        <p className="error" role="alert">
          {error}
        </p>
      ) : null}
    </Dialog>
  );
}
