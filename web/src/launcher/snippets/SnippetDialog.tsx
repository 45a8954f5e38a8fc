// The snippet dialog: saving a clipboard text under a name, or confirming
// that a snippet goes.

import { useState, type FormEvent, type KeyboardEvent } from "react";
import { call } from "../commands";
import { errorText } from "../core";
import type { Snippet } from "../types";

export type SnippetDialogTarget = { kind: "save"; entry: { id: string }; name: string } | { kind: "delete"; snippet: Snippet };

export interface SnippetDialogProps {
  target: SnippetDialogTarget;
  onClose: () => void;
  /** After a success: the notice is shown and the list reloaded by the owner. */
  onDone: (notice: string) => void;
}

export function SnippetDialog({ target, onClose, onDone }: SnippetDialogProps) {
  const [name, setName] = useState(target.kind === "save" ? target.name : "");
  const [working, setWorking] = useState(false);
  const [error, setError] = useState("");

  async function perform(operation: () => Promise<unknown>, notice: string) {
    setWorking(true);
    setError("");
    try {
      await operation();
      onDone(notice);
    } catch (failure) {
      setError(errorText(failure));
      setWorking(false);
    }
  }

  function submit(event: FormEvent) {
    event.preventDefault();
    if (working) return;
    if (target.kind === "save") {
      const trimmed = name.trim();
      if (trimmed === "") return;
      void perform(() => call("utility_save_snippet", { id: target.entry.id, name: trimmed }), "Snippet saved");
    } else {
      void perform(() => call("utility_snippet_action", { id: target.snippet.id, action: "delete" }), "Snippet deleted");
    }
  }

  function keys(event: KeyboardEvent) {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    if (!working) onClose();
  }

  const close = () => !working && onClose();
  return (
    <div className="utility-modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && close()}>
      {target.kind === "save" ? (
        <form className="utility-guide utility-form-dialog" role="dialog" aria-modal="true" aria-label="Save as Snippet" onSubmit={submit} onKeyDown={keys}>
          <h2>Save as Snippet</h2>
          <label className="utility-field">
            <span>Snippet name </span>
            <input
              value={name}
              required
              autoFocus
              maxLength={80}
              disabled={working}
              onFocus={(event) => event.target.select()}
              onChange={(event) => setName(event.target.value)}
            />
          </label>
          {error && (
            <p className="utility-guide-error" role="alert">
              {error}
            </p>
          )}
          <div className="utility-guide-buttons">
            <button type="button" disabled={working} onClick={close}>
              Cancel
            </button>
            <button type="submit" className="is-primary" disabled={working || name.trim() === ""}>
              {working ? "Saving…" : "Save snippet"}
            </button>
          </div>
        </form>
      ) : (
        <form className="utility-guide utility-form-dialog" role="dialog" aria-modal="true" aria-label="Delete snippet" onSubmit={submit} onKeyDown={keys}>
          <h2>Delete snippet?</h2>
          <p>Remove “{target.snippet.name}” from your saved snippets on this Mac?</p>
          {error && (
            <p className="utility-guide-error" role="alert">
              {error}
            </p>
          )}
          <div className="utility-guide-buttons">
            <button type="button" autoFocus disabled={working} onClick={close}>
              Cancel
            </button>
            <button type="submit" className="is-primary utility-danger" disabled={working}>
              {working ? "Deleting…" : "Delete snippet"}
            </button>
          </div>
        </form>
      )}
    </div>
  );
}
