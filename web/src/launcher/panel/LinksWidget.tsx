// The quicklinks widget: the saved links that match the root's query.

import { useEffect } from "react";
import type { Quicklink } from "../types";
import { linkMatches } from "./widgetText";

export interface LinksWidgetProps {
  query: string;
  quicklinks: Quicklink[] | null;
  openLink: (id: string) => void;
  manageLinks: () => void;
  onCount: (count: number) => void;
}

export function LinksWidget({ query, quicklinks, openLink, manageLinks, onCount }: LinksWidgetProps) {
  const shown = (quicklinks ?? []).filter((link) => linkMatches(link, query));
  useEffect(() => onCount(shown.length), [onCount, shown.length]);
  return (
    <div className="widget">
      <ul className="widget-list" aria-label="Quicklinks">
        {shown.map((link) => (
          <li key={link.id}>
            <button type="button" className="widget-result" data-widget-result="" title={link.target} onClick={() => openLink(link.id)}>
              <span className="widget-result-name">
                <span className="widget-result-title">{link.name}</span>
                <span className="widget-result-mark"> ↗</span>
              </span>
              <span className="widget-result-detail">{link.target}</span>
            </button>
          </li>
        ))}
      </ul>
      {query.trim() !== "" && quicklinks !== null && shown.length === 0 && <p className="widget-note">No matching quicklinks.</p>}
      <button type="button" className="widget-footer-button" onClick={manageLinks}>
        Manage quicklinks
      </button>
    </div>
  );
}
