// The question before clipboard history loses an item or all of them:
// Cancel has the focus, Enter confirms.

import { Button, Dialog, DialogButtons } from "../../ui";

export function ConfirmDialog({ label, heading, text, action, onConfirm, onCancel }: {
  label: string;
  heading: string;
  text: string;
  action: string;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <Dialog alert label={label} size="narrow" className="clipboard-confirm" onClose={onCancel} onEnter={onConfirm}>
      <h2>{heading}</h2>
      <p>{text}</p>
      <DialogButtons>
        <Button autoFocus onClick={onCancel}>
          Cancel
        </Button>
        <Button kind="danger" onClick={onConfirm}>
          {action}
        </Button>
      </DialogButtons>
    </Dialog>
  );
}
