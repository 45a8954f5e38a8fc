// The one dialog of the app: a native <dialog> shown for as long as it is
// mounted. A modal one keeps Tab inside it and dims the window behind; a
// popover (modal false) stays beside what opened it. Escape closes either
// (not while busy), Enter runs the default action, and focus returns to
// what had it before the dialog opened.

import { useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type Ref, type MouseEvent, type ReactNode } from "react";
import { focusableIn, nextFocus } from "./focusTrap";
import "./ui.css";

export interface DialogProps {
  /** The accessible name, when no heading names the dialog. */
  label?: string;
  /** The id of the heading that names the dialog. */
  labelledBy?: string;
  /** Escape, the window's close request and, where allowed, a press on the backdrop. */
  onClose: () => void;
  /** The default action: Enter runs it wherever the focus is, except in a text area or a link. */
  onEnter?: () => void;
  /** While busy, Escape and the backdrop do not close the dialog. */
  busy?: boolean;
  /** A press outside the dialog's box closes it. */
  closeOnBackdrop?: boolean;
  /** A question about something that cannot be undone is announced as an alert dialog. */
  alert?: boolean;
  /** False for a popover: no backdrop, no focus trap, placed by its own class. */
  modal?: boolean;
  /** False where the window's own key chain decides what Escape does. */
  escapeCloses?: boolean;
  style?: CSSProperties;
  id?: string;
  /** The dialog element, for an owner that measures or places it. */
  ref?: Ref<HTMLDialogElement>;
  /** Sizes of a modal dialog: "narrow" for a question, "wide" for a reader or an editor. */
  size?: "narrow" | "normal" | "wide";
  className?: string;
  children: ReactNode;
}

function ownsEnter(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement || target instanceof HTMLAnchorElement || target.isContentEditable || target.closest("[data-own-enter]") !== null;
}

export function Dialog({ id, ref, label, labelledBy, onClose, onEnter, busy = false, closeOnBackdrop = false, alert = false, modal = true, escapeCloses = true, style, size = "normal", className, children }: DialogProps) {
  const dialog = useRef<HTMLDialogElement | null>(null);
  const attach = (element: HTMLDialogElement | null) => {
    dialog.current = element;
    if (typeof ref === "function") ref(element);
    else if (ref) ref.current = element;
  };
  // Read while rendering, before a child's autoFocus moves the focus.
  const [opener] = useState(() => (typeof document === "undefined" ? null : (document.activeElement as HTMLElement | null)));
  const latest = useRef({ onClose, onEnter, busy });
  latest.current = { onClose, onEnter, busy };

  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    const focused = document.activeElement;
    const chosen = focused instanceof HTMLElement && element.contains(focused) ? focused : null;
    // Engines without showModal (jsdom, older web views) still show an open dialog.
    const show = modal ? element.showModal : element.show;
    if (typeof show === "function" && !element.open) show.call(element);
    else element.setAttribute("open", "");
    (chosen ?? element.querySelector<HTMLElement>("[data-autofocus]") ?? focusableIn(element)[0] ?? element).focus();
    return () => {
      if (typeof element.close === "function" && element.open) element.close();
      else element.removeAttribute("open");
      if (opener?.isConnected) opener.focus();
    };
  }, [opener, modal]);

  const close = () => {
    if (!latest.current.busy) latest.current.onClose();
  };

  const keys = (event: KeyboardEvent<HTMLDialogElement>) => {
    if (event.defaultPrevented || event.nativeEvent.isComposing) return;
    if (event.key === "Escape") {
      if (!escapeCloses) return;
      event.preventDefault();
      event.stopPropagation();
      close();
    } else if (event.key === "Tab" && modal && dialog.current) {
      const next = nextFocus(focusableIn(dialog.current), document.activeElement, event.shiftKey);
      event.preventDefault();
      next?.focus();
    } else if (event.key === "Enter" && latest.current.onEnter && !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey && !ownsEnter(event.target)) {
      event.preventDefault();
      event.stopPropagation();
      if (!latest.current.busy) latest.current.onEnter();
    }
  };

  const pressBackdrop = (event: MouseEvent<HTMLDialogElement>) => {
    if (!closeOnBackdrop || event.target !== dialog.current) return;
    const box = dialog.current.getBoundingClientRect();
    const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    if (!inside || box.width === 0) close();
  };

  return (
    <dialog
      ref={attach}
      id={id}
      className={[modal ? `ui-dialog ui-dialog-${size}` : "ui-popover", className].filter(Boolean).join(" ")}
      style={style}
      role={alert ? "alertdialog" : "dialog"}
      aria-label={labelledBy ? undefined : label}
      aria-labelledby={labelledBy}
      aria-modal={modal ? "true" : undefined}
      onCancel={(event) => {
        event.preventDefault();
        if (escapeCloses) close();
      }}
      onKeyDown={keys}
      onMouseDown={pressBackdrop}
    >
      {children}
    </dialog>
  );
}

/** The row of buttons at a dialog's foot: the default one last. */
export function DialogButtons({ children }: { children: ReactNode }) {
  return <div className="ui-dialog-buttons">{children}</div>;
}
