// Adding or editing one quicklink: its name and its address or path, and
// deleting it after a second press. A failure shows inside the dialog,
// where the user is looking, not on the page behind it.

import { useState } from "react";
import { Button, Dialog, DialogButtons, Field } from "../../ui";
import { call } from "../commands";
import { errorText } from "../core";
import type { Quicklink } from "../types";
import { homeFolder } from "./homeFolder";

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
  const [failure, setFailure] = useState("");

  async function perform(operation: () => Promise<unknown>, notice: string) {
    setSaving(true);
    setError("");
    setFailure("");
    try {
      await operation();
      await reload();
      setNotice(notice);
      onClose();
    } catch (reason) {
      setFailure(errorText(reason));
      setSaving(false);
    }
  }

  function submit() {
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

  return (
    <Dialog label="Edit quicklink" size="narrow" busy={saving} closeOnBackdrop onClose={onClose} onEnter={submit}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <h2>{link ? "Edit quicklink" : "Add quicklink"}</h2>
        <Field label="Name" value={name} required autoFocus disabled={saving} onChange={(event) => setName(event.target.value)} />
        <Field
          label="URL or absolute path"
          value={target}
          required
          disabled={saving}
          spellCheck={false}
          placeholder={`https://… or ${homeFolder()}/…`}
          onChange={(event) => setTarget(event.target.value)}
        />
        {failure && (
          <p className="ui-error" role="alert">
            {failure}
          </p>
        )}
        <DialogButtons>
          {link && (
            <Button className="ui-button-aside" kind={confirming ? "danger" : "quiet"} disabled={saving} onClick={remove}>
              {confirming ? "Confirm delete" : "Delete…"}
            </Button>
          )}
          <Button disabled={saving} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" kind="primary" disabled={saving}>
            {saving ? "Saving…" : "Save"}
          </Button>
        </DialogButtons>
      </form>
    </Dialog>
  );
}
