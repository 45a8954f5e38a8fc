// A modal dialog of the chat that is open for as long as it is mounted; a
// press on its backdrop closes it too.

import type { ReactNode } from "react";
import { Dialog } from "../../ui";

export interface OverlayDialogProps {
  name: string;
  close: () => void;
  wide?: boolean;
  children: ReactNode;
}

export function OverlayDialog({ name, close, wide = false, children }: OverlayDialogProps) {
  return (
    <Dialog label={name} size={wide ? "wide" : "normal"} className="chat-overlay" closeOnBackdrop onClose={close}>
      <div className="chat-overlay-body">{children}</div>
    </Dialog>
  );
}
