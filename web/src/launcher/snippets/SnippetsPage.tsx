// The snippets page: the saved snippets whose name matches the query, each
// pasted into the previous application (or copied where pasting is not
// allowed), copied, or deleted after a confirmation.

import { useEffect, useImperativeHandle, useMemo, useState, type RefObject } from "react";
import { call } from "../commands";
import type { PageHandle } from "../root/RootPage";
import type { Snippet } from "../types";
import { SnippetDialog } from "./SnippetDialog";
import { listedSnippets, snippetsEmptyText } from "./snippetRows";

export interface SnippetsPageProps {
  handle: RefObject<PageHandle | null>;
  query: string;
  selectedId: string | null;
  setSelectedId: (id: string | null) => void;
  snippets: Snippet[] | null;
  error: string;
  pasteAvailable: boolean;
  loadSnippets: () => Promise<void>;
  run: (operation: () => Promise<unknown>, notice?: string) => Promise<boolean>;
  setNotice: (text: string) => void;
}

const NO_ACTION = () => undefined;

export function SnippetsPage(props: SnippetsPageProps) {
  const { query, loadSnippets, pasteAvailable } = props;
  const [deleting, setDeleting] = useState<Snippet | null>(null);
  const rows = useMemo(() => listedSnippets(props.snippets ?? [], query), [props.snippets, query]);
  const selected = rows.find((row) => row.id === props.selectedId) ?? rows[0];
  const selectedIndex = selected ? rows.indexOf(selected) : -1;

  useEffect(() => {
    if (selectedIndex >= 0) document.getElementById(`utility-row-${selectedIndex}`)?.scrollIntoView?.({ block: "nearest" });
  }, [selectedIndex]);

  const use = (snippet: Snippet) => {
    if (pasteAvailable) void props.run(() => call("utility_snippet_action", { id: snippet.id, action: "paste" }));
    else copy(snippet);
  };
  const copy = (snippet: Snippet) => void props.run(() => call("utility_snippet_action", { id: snippet.id, action: "copy" }), "Snippet copied");

  useImperativeHandle(
    props.handle,
    () => ({
      enter() {
        if (selected) use(selected);
      },
      move(delta) {
        if (rows.length === 0) return;
        props.setSelectedId(rows[(selectedIndex + delta + rows.length) % rows.length]!.id);
      },
      tab: NO_ACTION,
      askAi: NO_ACTION,
      refreshSlack: NO_ACTION,
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [rows, selected, selectedIndex, pasteAvailable, props.setSelectedId],
  );

  return (
    <section className="utility-snippets" aria-label="Snippets" data-backspace-pane="">
      <div className="utility-page-heading">
        <h2>Snippets</h2>
        <span>Saved on this Mac</span>
      </div>
      <div className="utility-page-list">
        {rows.length > 0 && (
          <ul className="utility-link-list" role="listbox" aria-label="Snippets">
            {rows.map((snippet, index) => (
              <li
                key={snippet.id}
                id={`utility-row-${index}`}
                role="option"
                aria-selected={snippet === selected}
                className={`utility-link-row${snippet === selected ? " is-selected" : ""}`}
                onMouseMove={() => {
                  if (snippet !== selected) props.setSelectedId(snippet.id);
                }}
              >
                <button type="button" className="utility-link-main utility-snippet-main" onClick={() => use(snippet)}>
                  <span className="utility-row-name">{snippet.name}</span>
                  <span className="utility-snippet-use">{pasteAvailable ? "Paste" : "Copy"}</span>
                </button>
                {pasteAvailable && (
                  <button type="button" className="utility-link-button" aria-label={`Copy ${snippet.name}`} onClick={() => copy(snippet)}>
                    Copy
                  </button>
                )}
                <button type="button" className="utility-link-button" aria-label={`Delete ${snippet.name}`} onClick={() => setDeleting(snippet)}>
                  Delete…
                </button>
              </li>
            ))}
          </ul>
        )}
        {props.error && (
          <p className="utility-page-error" role="alert">
            <span>{props.error}</span>
            <button type="button" className="utility-link-button" onClick={() => void loadSnippets()}>
              Retry
            </button>
          </p>
        )}
        {props.snippets === null && !props.error && <p className="utility-empty">Loading snippets…</p>}
        {props.snippets !== null && rows.length === 0 && (
          <p className="utility-empty">{snippetsEmptyText(query, props.snippets.length)}</p>
        )}
      </div>
      {deleting && (
        <SnippetDialog
          target={{ kind: "delete", snippet: deleting }}
          onClose={() => setDeleting(null)}
          onDone={(notice) => {
            setDeleting(null);
            props.setNotice(notice);
            void loadSnippets();
          }}
        />
      )}
    </section>
  );
}
