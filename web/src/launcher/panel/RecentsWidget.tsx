// The recent files and folders widget: the five latest items, filtered by
// the root's query, with open, reveal, copy path and pin.

import { useEffect, useRef, useState } from "react";
import { call } from "../commands";
import { errorText } from "../core";
import { PaneIcon } from "../PaneIcon";
import { ActionMenu, type MenuAction, type MenuRequest } from "./ActionMenu";
import { useWidgetItems } from "./useWidgetItems";
import { isWidgetActionKey } from "./widgetKeys";
import { recentMatches, type RecentItem } from "./widgetText";

export interface RecentsWidgetProps {
  query: string;
  actionsChord: string;
  manageLinks: () => void;
  reloadQuicklinks: () => void;
  onCount: (count: number) => void;
}

type Action = "open" | "reveal" | "copy" | "pin";

export function RecentsWidget({ query, actionsChord, manageLinks, reloadQuicklinks, onCount }: RecentsWidgetProps) {
  const { items, error: loadError, load } = useWidgetItems<RecentItem>(true, () => call("utility_recent_items"));
  const [menu, setMenu] = useState<(MenuRequest & { item: RecentItem }) | null>(null);
  const [status, setStatus] = useState("");
  const [failure, setFailure] = useState("");
  const busy = useRef(false);
  const shown = (items ?? []).filter((item) => recentMatches(item, query));
  useEffect(() => onCount(shown.length), [onCount, shown.length]);

  async function act(item: RecentItem, action: Action) {
    if (busy.current) return;
    busy.current = true;
    setFailure("");
    try {
      if (action === "copy") {
        await call("utility_copy_text", { input: { text: item.path } });
        setStatus("Path copied");
      } else {
        await call("utility_recent_action", { input: { path: item.path, action } });
        if (action === "pin") {
          setStatus("Pinned to Quicklinks");
          reloadQuicklinks();
        }
      }
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      busy.current = false;
      void load();
    }
  }

  const menuActions = (item: RecentItem): MenuAction[] => [
    ...(item.available
      ? [
          { label: "Open", run: () => void act(item, "open") },
          { label: "Reveal in Finder", run: () => void act(item, "reveal") },
        ]
      : []),
    { label: "Copy path", run: () => void act(item, "copy") },
    ...(item.available && !item.pinned ? [{ label: "Pin to Quicklinks", run: () => void act(item, "pin") }] : []),
  ];

  const failed = loadError || failure;
  return (
    <div className="widget">
      {items === null && !loadError && <p className="widget-note">Loading recent items…</p>}
      {items !== null && items.length === 0 && (
        <div className="widget-empty">
          <p>No recent files or folders yet.</p>
          <p className="widget-note">Open a local item from Quicklinks or reopen a screenshot in Kova to see it here.</p>
          <button type="button" className="widget-footer-button" onClick={manageLinks}>
            Open Quicklinks
          </button>
        </div>
      )}
      {items !== null && items.length > 0 && shown.length === 0 && <p className="widget-note">No matching recent files or folders.</p>}
      {shown.length > 0 && (
        <ul className="widget-list" aria-label="Recently opened on this Mac">
          {shown.map((item) => {
            const detail = item.available ? item.path : `Unavailable · ${item.path}`;
            const openMenu = (request: MenuRequest) => setMenu({ ...request, item });
            return (
              <li
                key={item.path}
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
                  title={detail}
                  aria-disabled={item.available ? undefined : "true"}
                  onClick={() => {
                    if (item.available) void act(item, "open");
                  }}
                  onKeyDown={(event) => {
                    if (isWidgetActionKey(event.nativeEvent, actionsChord)) {
                      event.preventDefault();
                      event.stopPropagation();
                      openMenu({ anchor: event.currentTarget });
                    }
                  }}
                >
                  <PaneIcon id={item.kind === "folder" ? "folder" : "file"} className="widget-icon" />
                  <span className="widget-result-text">
                    <span className="widget-result-name">{item.name}</span>
                    <span className="widget-result-detail">{detail}</span>
                  </span>
                </button>
                <button
                  type="button"
                  className="widget-more"
                  aria-label={`Actions for ${item.name}`}
                  onClick={(event) => openMenu({ anchor: event.currentTarget })}
                  onKeyDown={(event) => {
                    if (isWidgetActionKey(event.nativeEvent, actionsChord)) {
                      event.preventDefault();
                      event.stopPropagation();
                      openMenu({ anchor: event.currentTarget });
                    }
                  }}
                >
                  •••
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {status && !failed && (
        <p className="widget-status" role="status">
          {status}
        </p>
      )}
      {failed && (
        <div className="widget-error" role="alert">
          <span>{failed}</span>
          <button type="button" onClick={() => void load()}>
            Retry
          </button>
        </div>
      )}
      {menu && <ActionMenu anchor={menu.anchor} at={menu.at} label={menu.item.name} actions={menuActions(menu.item)} onClose={() => setMenu(null)} />}
    </div>
  );
}
