// The settings page's learned shortcuts: what the launcher learned from
// repeated choices, with forget and allow per query.

import { useState } from "react";
import { learningFeedback } from "../root/learning";
import type { LearningState } from "../types";
import { filterLearned, learnedStateText } from "./settingsValues";

export interface LearnedSectionProps {
  learning: LearningState;
  loaded: boolean;
  error: string;
  busy: boolean;
  nameOf: (path: string) => string;
  retry: () => void;
  undo: (token: string) => void;
  change: (query: string, action: "forget" | "allow", revision: number) => void;
}

export function LearnedSection(props: LearnedSectionProps) {
  const [filter, setFilter] = useState("");
  const { items, undo } = props.learning;
  const shown = filterLearned(items, filter, props.nameOf);
  return (
    <div className="launcher-settings-section-body">
      <p className="launcher-settings-note">
        Choose the same result in three separate launcher openings to learn a typo or prefix. Exact names take priority. Forget pauses learning for that query.
      </p>
      {props.error && (
        <div className="launcher-settings-error" role="alert">
          <span>{props.error}</span>
          <button type="button" className="ui-button ui-button-small" disabled={props.busy} onClick={props.retry}>
            Retry learning
          </button>
        </div>
      )}
      {!props.loaded && !props.error && <p className="launcher-settings-note">Loading learned shortcuts…</p>}
      {undo && (
        <div className="utility-learning" role="status">
          <span>{learningFeedback(undo, props.nameOf(undo.path))}</span>
          <button type="button" className="ui-button ui-button-small" aria-label="Undo learning change" disabled={props.busy} onClick={() => props.undo(undo.token)}>
            Undo
          </button>
        </div>
      )}
      {props.loaded && items.length > 0 && (
        <label className="launcher-settings-filter">
          <span>Filter shortcuts</span>
          <input
            type="search"
            aria-label="Filter learned shortcuts"
            placeholder="Query, app or tool name…"
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
          />
        </label>
      )}
      {props.loaded && shown.length > 0 && (
        <ul className="launcher-settings-learned">
          {shown.map((item) => {
            const forgotten = item.state === "forgotten";
            return (
              <li key={item.query}>
                <div>
                  <span className="launcher-settings-learned-name">
                    <code>{item.query}</code> → {props.nameOf(item.path)}
                  </span>
                  <span className="launcher-settings-learned-state">{learnedStateText(item)}</span>
                </div>
                <button
                  type="button"
                  className="ui-button ui-button-small"
                  aria-label={`${forgotten ? "Allow learning for" : "Forget shortcut"} ${item.query}`}
                  disabled={props.busy}
                  onClick={() => props.change(item.query, forgotten ? "allow" : "forget", item.revision)}
                >
                  {forgotten ? "Allow learning" : "Forget"}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {props.loaded && items.length === 0 && <p className="launcher-settings-empty">No learned shortcuts yet</p>}
      {props.loaded && items.length > 0 && shown.length === 0 && (
        <div className="launcher-settings-empty">
          <p>No matching shortcuts</p>
          <p className="launcher-settings-note">Try another query, app or tool name.</p>
        </div>
      )}
    </div>
  );
}
