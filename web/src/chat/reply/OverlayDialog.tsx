// A modal dialog that is open for as long as it is mounted.

import { useEffect, useRef, type ReactNode } from "react";

export interface OverlayDialogProps {
  name: string;
  close: () => void;
  wide?: boolean;
  children: ReactNode;
}

export function OverlayDialog({ name, close, wide = false, children }: OverlayDialogProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    const element = dialog.current;
    if (!element) return;
    // jsdom and older engines lack showModal; an open dialog still works there.
    if (typeof element.showModal === "function" && !element.open) element.showModal();
    else element.setAttribute("open", "");
    return () => {
      if (typeof element.close === "function") element.close();
      else element.removeAttribute("open");
    };
  }, []);
  return (
    <dialog
      ref={dialog}
      className={wide ? "chat-overlay chat-overlay-wide" : "chat-overlay"}
      aria-label={name}
      onCancel={(event) => {
        event.preventDefault();
        closeRef.current();
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          closeRef.current();
        }
      }}
      onClick={(event) => {
        if (event.target === dialog.current) closeRef.current();
      }}
    >
      <div className="chat-overlay-body">{children}</div>
    </dialog>
  );
}
