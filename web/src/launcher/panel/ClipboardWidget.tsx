// The clipboard widget: the latest five clips by kind and time only (their
// content never shows here), with copy and pin.

import { useEffect, useRef, useState } from "react";
import { call } from "../commands";
import { PaneIcon } from "../PaneIcon";
import { ActionMenu, type MenuRequest } from "./ActionMenu";
import { useWidgetItems } from "./useWidgetItems";
import { isWidgetActionKey } from "./widgetKeys";
import { clipKindLabel, clipMatches, clipTimeText, type ClipboardWidgetItem } from "./widgetText";

export interface ClipboardWidgetProps {
  desktop: boolean;
  query: string;
  actionsChord: string;
  capturePaused: boolean;
  setUpCapture: () => void;
  onCount: (count: number) => void;
}

const STATUS_MS = 3_500;

export function ClipboardWidget({ desktop, query, actionsChord, capturePaused, setUpCapture, onCount }: ClipboardWidgetProps) {
  const { items, error, load } = useWidgetItems<ClipboardWidgetItem>(desktop, () => call("utility_clipboard_widget_items"), ["utility-clipboard-changed"]);
  const [menu, setMenu] = useState<(MenuRequest & { item: ClipboardWidgetItem; position: number }) | null>(null);
  const [status, setStatus] = useState("");
  const busy = useRef(false);
  const timer = useRef<number | null>(null);
  const shown = (items ?? []).filter((item) => clipMatches(item, query));
  useEffect(() => onCount(shown.length), [onCount, shown.length]);
  useEffect(() => () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
  }, []);
  // A menu whose clip went away closes.
  useEffect(() => {
    if (menu && items && !items.some((item) => item.id === menu.item.id)) setMenu(null);
  }, [items, menu]);

  if (!desktop) return <p className="widget-note">Clipboard history is available in Kova for Mac.</p>;

  const say = (text: string) => {
    setStatus(text);
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setStatus(""), STATUS_MS);
  };

  async function act(item: ClipboardWidgetItem, action: "copy" | "pin") {
    if (busy.current) return;
    busy.current = true;
    try {
      if (action === "copy") {
        await call("utility_clipboard_action", { input: { id: item.id, action: "copy" } });
        say("Copied to clipboard");
      } else {
        await call("utility_clipboard_action", { input: { id: item.id, action: "pin", pinned: !item.pinned } });
        say(item.pinned ? "Clip unpinned" : "Clip pinned");
        void load();
      }
    } catch {
      say("Clip unavailable. Try again.");
      void load();
    } finally {
      busy.current = false;
    }
  }

  return (
    <div className="widget">
      <p className="widget-privacy">
        <PaneIcon id="lock" className="widget-icon-small" /> Previews hidden
      </p>
      {capturePaused && (
        <div className="widget-paused">
          <span>Capture is paused.</span>
          <button type="button" onClick={setUpCapture}>
            Set up capture…
          </button>
        </div>
      )}
      {items === null && !error && <p className="widget-note">Loading history…</p>}
      {error && (
        <div className="widget-error" role="alert">
          <span>Couldn’t load clipboard history.</span>
          <button type="button" onClick={() => void load()}>
            Retry
          </button>
        </div>
      )}
      {items !== null && items.length === 0 && <p className="widget-note">No saved clips.</p>}
      {items !== null && items.length > 0 && shown.length === 0 && <p className="widget-note">No matching clips. Search by type, time, or pinned status.</p>}
      {shown.length > 0 && (
        <ul className="widget-list" aria-label="Recent clipboard items">
          {shown.map((item, index) => {
            const kind = clipKindLabel(item);
            const time = clipTimeText(item.lastCopiedAt);
            const position = index + 1;
            const openMenu = (request: MenuRequest) => setMenu({ ...request, item, position });
            const actionKey = (event: React.KeyboardEvent<HTMLButtonElement>) => {
              if (isWidgetActionKey(event.nativeEvent, actionsChord)) {
                event.preventDefault();
                event.stopPropagation();
                openMenu({ anchor: event.currentTarget });
              }
            };
            return (
              <li
                key={item.id}
                className="widget-row"
                onContextMenu={(event) => {
                  event.preventDefault();
                  openMenu({ anchor: event.currentTarget.querySelector("button")!, at: { x: event.clientX, y: event.clientY } });
                }}
              >
                <button
                  type="button"
                  className="widget-result"
                  data-widget-result=""
                  aria-label={`Copy ${kind.toLocaleLowerCase()} ${position}, ${time}${item.pinned ? ", pinned" : ""}`}
                  onClick={() => void act(item, "copy")}
                  onKeyDown={actionKey}
                >
                  <PaneIcon id={item.kind === "image" ? "screenshot" : "textbox"} className="widget-icon" />
                  <span className="widget-result-text">
                    <span className="widget-result-name">
                      {kind}
                      {item.pinned ? " · Pinned" : ""}
                    </span>
                    <span className="widget-result-detail">{time}</span>
                  </span>
                  <span className="widget-result-hint">Copy</span>
                </button>
                <button type="button" className="widget-more" aria-label={`Actions for ${kind.toLocaleLowerCase()} ${position}`} onClick={(event) => openMenu({ anchor: event.currentTarget })} onKeyDown={actionKey}>
                  •••
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {status && (
        <p className="widget-status" role="status">
          {status}
        </p>
      )}
      {menu && (
        <ActionMenu
          anchor={menu.anchor}
          at={menu.at}
          label={`${clipKindLabel(menu.item)} ${menu.position}`}
          actions={[
            { label: "Copy", run: () => void act(menu.item, "copy") },
            { label: menu.item.pinned ? "Unpin" : "Pin", run: () => void act(menu.item, "pin") },
          ]}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}
