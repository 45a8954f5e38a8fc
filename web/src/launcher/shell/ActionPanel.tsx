// The action panel: the page's Enter action, page items and the ways to
// other parts of the launcher.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Dialog } from "../../ui";
import { chordFor, chordLabel } from "../../shortcuts";
import type { Page } from "../panes";
import type { UtilitySettings } from "../types";

export interface ActionItem {
  label: string;
  hint?: string;
  disabled?: boolean;
  run: () => void;
}

export interface ActionListInput {
  mode: "launcher" | "chat";
  page: Page;
  settings: UtilitySettings;
  hasConversation: boolean;
  /** The shown page's items, after its Enter action. */
  pageItems?: ActionItem[];
  onEnter: () => void;
  onGo: (page: Page) => void;
  onSearchMail: () => void;
  onPromote: () => void;
  onWorkspace: () => void;
  onClose: () => void;
}

export interface ActionPanelProps extends Omit<ActionListInput, "pageItems"> {
  /** Asks the shown page for its items once the panel opens. */
  pageItems?: () => ActionItem[];
}

export function actionItems(props: ActionListInput): ActionItem[] {
  const enterLabel =
    props.page === "clipboard"
      ? props.settings.pasteAvailable
        ? "Paste into previous app"
        : "Set up paste access"
      : props.page === "chat"
        ? "Send message"
        : "Open selected item";
  const items: ActionItem[] = [{ label: enterLabel, hint: "↵", run: props.onEnter }, ...(props.pageItems ?? [])];
  if (props.page === "chat") {
    items.push({ label: "Search personal mail", run: props.onSearchMail });
    if (props.mode === "launcher") {
      const promote = chordFor(props.settings, "promote");
      items.push({
        label: "Continue in Chat",
        ...(promote ? { hint: chordLabel(promote, "window") } : {}),
        disabled: !props.hasConversation,
        run: props.onPromote,
      });
    }
  }
  items.push(
    { label: "AI Chat", run: () => props.onGo("chat") },
    { label: "Clipboard History", run: () => props.onGo("clipboard") },
    { label: "Quicklinks", run: () => props.onGo("links") },
    { label: "Launcher Settings", run: () => props.onGo("settings") },
    { label: "Open workspace", run: props.onWorkspace },
    { label: "Close actions", run: props.onClose },
  );
  return items;
}

export function ActionPanel(props: ActionPanelProps) {
  const { onClose } = props;
  // Asked after the page took the selection this panel opened with.
  const [pageItems, setPageItems] = useState<ActionItem[]>([]);
  const askPage = useRef(props.pageItems);
  useLayoutEffect(() => setPageItems(askPage.current?.() ?? []), []);
  useEffect(() => {
    const pressOutside = (event: MouseEvent) => {
      if (!(event.target as Element).closest?.(".utility-actions")) onClose();
    };
    document.addEventListener("mousedown", pressOutside, true);
    return () => document.removeEventListener("mousedown", pressOutside, true);
  }, [onClose]);
  return (
    // Escape is the window's: in the launcher it hides the window.
    <Dialog label="Actions" modal={false} escapeCloses={false} className="utility-actions" onClose={onClose}>
      <ul>
        {actionItems({ ...props, pageItems }).map((item) => (
          <li key={item.label}>
            <button type="button" disabled={item.disabled} onClick={item.run}>
              <span>{item.label}</span>
              {item.hint && <kbd>{item.hint}</kbd>}
            </button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
