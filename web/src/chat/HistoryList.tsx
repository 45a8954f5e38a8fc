// Earlier conversations of the current location and workspace, with a filter.

import { useState } from "react";
import type { ConversationSummary } from "./types";

export interface HistoryListProps {
  conversations: ConversationSummary[] | null;
  loading: boolean;
  current: string | null;
  disabled: boolean;
  onOpen: (id: string) => void;
}

const shortDate = (epochMs: number) => new Date(epochMs).toLocaleDateString(undefined, { month: "short", day: "numeric" });

export function HistoryList({ conversations, loading, current, disabled, onOpen }: HistoryListProps) {
  const [filter, setFilter] = useState("");
  const rows = conversations ?? [];
  const needle = filter.toLowerCase();
  const shown = rows.filter((row) => (row.title ?? "").toLowerCase().includes(needle));
  return (
    <section className="chat-history" aria-label="Chat history">
      <h2>Chat history</h2>
      {rows.length > 0 ? (
        <>
          <input
            className="chat-history-search"
            type="search"
            aria-label="Search chat history"
            placeholder="Search chat history…"
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
          />
          {shown.length === 0 ? (
            <p className="chat-history-empty">No matching chats.</p>
          ) : (
            <ul>
              {shown.map((row) => (
                <li key={row.id}>
                  <button
                    type="button"
                    className="chat-history-row"
                    aria-current={row.id === current ? "true" : undefined}
                    disabled={disabled}
                    onClick={() => onOpen(row.id)}
                  >
                    <span className="chat-history-title">{row.title || "Untitled chat"}</span>
                    <span className="chat-history-date">{shortDate(row.updatedAt)}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      ) : (
        <p className="chat-history-empty">{loading ? "Loading history…" : "Your conversations will appear here after your first question."}</p>
      )}
    </section>
  );
}
