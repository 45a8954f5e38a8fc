// The snippet dialog: saving a clipboard text under a name, or confirming
// that a snippet goes.

import { useState } from "react";
import { Button, Dialog, DialogButtons, Field } from "../../ui";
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

  function submit() {
    if (working) return;
    if (target.kind === "save") {
      const trimmed = name.trim();
      if (trimmed === "") return;
      void perform(() => call("utility_save_snippet", { id: target.entry.id, name: trimmed }), "Snippet saved");
    } else {
      void perform(() => call("utility_snippet_action", { id: target.snippet.id, action: "delete" }), "Snippet deleted");
    }
  }

  const saving = target.kind === "save";
  return (
    <Dialog label={saving ? "Save as Snippet" : "Delete snippet"} size="narrow" busy={working} closeOnBackdrop onClose={onClose} onEnter={submit}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        {target.kind === "save" ? (
          <>
            <h2>Save as Snippet</h2>
            <Field
              label="Snippet name "
              value={name}
              required
              autoFocus
              maxLength={80}
              disabled={working}
              onFocus={(event) => event.target.select()}
              onChange={(event) => setName(event.target.value)}
            />
          </>
        ) : (
          <>
            <h2>Delete snippet?</h2>
            <p>Remove “{target.snippet.name}” from your saved snippets on this Mac?</p>
          </>
        )}
        {error && (
          <p className="ui-error" role="alert">
            {error}
          </p>
        )}
        <DialogButtons>
          <Button autoFocus={!saving} disabled={working} onClick={onClose}>
            Cancel
          </Button>
          {saving ? (
            <Button type="submit" kind="primary" disabled={working || name.trim() === ""}>
              {working ? "Saving…" : "Save snippet"}
            </Button>
          ) : (
            <Button type="submit" kind="danger" disabled={working}>
              {working ? "Deleting…" : "Delete snippet"}
            </Button>
          )}
        </DialogButtons>
      </form>
    </Dialog>
  );
}
