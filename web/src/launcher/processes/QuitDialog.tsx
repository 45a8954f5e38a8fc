// The question before a process is quit: Cancel has the focus, Enter
// quits; after "Force quit…" the words and the default turn to the force.

import { useEffect, useRef } from "react";
import { Button, Dialog, DialogButtons } from "../../ui";
import type { ProcessRow } from "./processes";

export interface QuitTarget {
  row: ProcessRow;
  port: number | null;
  force: boolean;
}

export interface QuitDialogProps {
  target: QuitTarget;
  busy: boolean;
  error: string;
  onForce: () => void;
  onCancel: () => void;
  onConfirm: () => void;
}

export function QuitDialog(props: QuitDialogProps) {
  const { row, port, force } = props.target;
  const failed = props.error !== "";
  // "Force quit…" goes away when pressed; the focus returns to Cancel so
  // that Escape and Enter still reach the dialog.
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (force) cancel.current?.focus();
  }, [force]);
  return (
    <Dialog labelledBy="process-quit-heading" size="narrow" className="processes-dialog" busy={props.busy} onClose={props.onCancel} onEnter={failed ? undefined : props.onConfirm}>
      <h2 id="process-quit-heading">
        {force ? "Force quit" : "Quit"} {row.name}?
      </h2>
      <p className="processes-dialog-pid">
        PID {row.pid}
        {port !== null && ` · Listening on port ${port}`}
      </p>
      <p>{force ? "SIGKILL immediately terminates the process. Unsaved changes may be lost." : "Send SIGTERM to request termination."}</p>
      {failed && (
        <p className="package-error" role="alert">
          {props.error}
        </p>
      )}
      <DialogButtons>
        <Button ref={cancel} autoFocus disabled={props.busy} onClick={props.onCancel}>
          Cancel
        </Button>
        {!force && (
          <Button disabled={props.busy || failed} onClick={props.onForce}>
            Force quit…
          </Button>
        )}
        <Button kind={force ? "danger" : "primary"} disabled={props.busy || failed} onClick={props.onConfirm}>
          {force ? "Force quit process" : "Quit process"}
        </Button>
      </DialogButtons>
    </Dialog>
  );
}
