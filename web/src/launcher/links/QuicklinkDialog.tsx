// Adding or editing one quicklink: its name and its address or path, and
// deleting it after a second press.

import { useState, type FormEvent, type KeyboardEvent } from "react";
import { call } from "../commands";
import { errorText } from "../core";
import type { Quicklink } from "../types";

export interface QuicklinkDialogProps {
  /** The quicklink being edited; none for a new one. */
  link: Quicklink | null;
  reload: () => Promise<void>;
  onClose: () => void;
  setNotice: (text: string) => void;
  setError: (text: string) => void;
}

export function QuicklinkDialog({ link, reload, onClose, setNotice, setError }: QuicklinkDialogProps) {
  const [name, setName] = useState(link?.name ?? "");
  const [target, setTarget] = useState(link?.target ?? "");
  const [saving, setSaving] = useState(false);
  const [confirming, setConfirming] = useState(false);

  async function perform(operation: () => Promise<unknown>, notice: string) {
    setSaving(true);
    setError("");
    try {
      await operation();
      await reload();
      setNotice(notice);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setSaving(false);
    }
  }

  function submit(event: FormEvent) {
    event.preventDefault();
    const trimmedName = name.trim();
    const trimmedTarget = target.trim();
    if (saving || trimmedName === "" || trimmedTarget === "") return;
    const input = link ? { id: link.id, name: trimmedName, target: trimmedTarget } : { name: trimmedName, target: trimmedTarget };
    void perform(() => call("utility_link_save", { input }), "Quicklink saved");
  }

  function remove() {
    if (!link) return;
    if (!confirming) {
      setConfirming(true);
      return;
    }
    void perform(() => call("utility_link_delete", { input: { id: link.id } }), "Quicklink deleted");
  }

  function keys(event: KeyboardEvent) {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    if (!saving) onClose();
  }

  return (
    <div className="utility-modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && !saving && onClose()}>
      <form className="utility-guide utility-form-dialog" role="dialog" aria-modal="true" aria-label="Edit quicklink" onSubmit={submit} onKeyDown={keys}>
        <h2>{link ? "Edit quicklink" : "Add quicklink"}</h2>
        <label className="utility-field">
          <span>Name</span>
          <input value={name} required autoFocus disabled={saving} onChange={(event) => setName(event.target.value)} />
        </label>
        <label className="utility-field">
          <span>URL or absolute path</span>
          <input
            value={target}
            required
            disabled={saving}
            spellCheck={false}
            placeholder="https://… or /Users/…"
            onChange={(event) => setTarget(event.target.value)}
          />
        </label>
        <div className="utility-guide-buttons">
          {link && (
            <button type="button" className="utility-danger" disabled={saving} onClick={remove}>
              {confirming ? "Confirm delete" : "Delete…"}
            </button>
          )}
          <button type="button" disabled={saving} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="is-primary" disabled={saving}>
            {saving ? "Saving…" : "Save"}
          </button>
        </div>
      </form>
    </div>
  );
}
