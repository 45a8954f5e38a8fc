// The links page: saved quicklinks that match the query, then the folders
// suggested from recent activity and the folders opened here, with the
// switch for the suggestions and the quicklink dialog.

import { useEffect, useImperativeHandle, useMemo, useState, type RefObject } from "react";
import { call } from "../commands";
import type { PerformanceTracer } from "../perf/tracer";
import type { PageHandle } from "../root/RootPage";
import type { Quicklink } from "../types";
import { folderHeading, folderHint, listedFolders, listedLinks, nothingListedText, type FolderSuggestion, type FolderSuggestions } from "./linkRows";
import { QuicklinkDialog } from "./QuicklinkDialog";
import { useFolderSuggestions } from "./useFolderSuggestions";

export interface LinksPageProps {
  handle: RefObject<PageHandle | null>;
  desktop: boolean;
  /** Suggestions belong to the launcher window; elsewhere only saved links show. */
  launcher: boolean;
  query: string;
  selectedId: string | null;
  setSelectedId: (id: string | null) => void;
  quicklinks: Quicklink[] | null;
  loadQuicklinks: () => Promise<void>;
  tracer: PerformanceTracer;
  run: (operation: () => Promise<unknown>, notice?: string) => Promise<boolean>;
  setNotice: (text: string) => void;
  setError: (text: string) => void;
  quicklinksFailed: boolean;
  /** Whether the page's data is there for a trace that begins now. */
  reportWarm: (warm: boolean) => void;
  /** The page's performance markers: its state and, once usable, how. */
  setPerfMarkers: (markers: { state?: string; usable?: string }) => void;
}

type Row = { id: string; link: Quicklink } | { id: string; folder: FolderSuggestion };

const NO_ACTION = () => undefined;
const NO_SUGGESTIONS: FolderSuggestions = { enabled: false, unavailable: false, folders: [] };

export function LinksPage(props: LinksPageProps) {
  const { query, tracer } = props;
  const suggesting = props.desktop && props.launcher;
  const suggestions = useFolderSuggestions(suggesting, tracer, props.loadQuicklinks);
  const [dialog, setDialog] = useState<{ link: Quicklink | null } | null>(null);
  const links = useMemo(() => listedLinks(props.quicklinks ?? [], query), [props.quicklinks, query]);
  const snapshot = suggesting ? suggestions.snapshot : NO_SUGGESTIONS;
  const suggestionsOn = snapshot?.enabled ?? true;
  const folders = useMemo(
    () => (snapshot?.enabled ? listedFolders(snapshot.folders, props.quicklinks ?? [], query) : []),
    [snapshot, props.quicklinks, query],
  );
  const rows: Row[] = useMemo(
    () => [...links.map((link) => ({ id: `link:${link.id}`, link })), ...folders.map((folder) => ({ id: `folder:${folder.path}`, folder }))],
    [links, folders],
  );
  const selected = rows.find((row) => row.id === props.selectedId) ?? rows[0];
  const selectedIndex = selected ? rows.indexOf(selected) : -1;

  const { setPerfMarkers, quicklinksFailed } = props;
  const suggestionsArrived = snapshot !== null || suggestions.error !== "";
  const suggestionsFailed = suggesting && suggestions.error !== "";
  const linksLoaded = props.quicklinks !== null;
  useEffect(() => {
    const listed = rows.length > 0;
    let state: string;
    if (!suggestionsArrived) state = "loading";
    else if (suggestionsFailed || (!listed && (quicklinksFailed || Boolean(snapshot?.unavailable)))) state = "error";
    else state = listed ? "ready" : "empty";
    const usable = listed ? "ready" : suggestionsArrived && !suggestionsFailed && linksLoaded ? "empty" : undefined;
    setPerfMarkers({ state, usable });
  }, [rows.length, suggestionsArrived, suggestionsFailed, linksLoaded, quicklinksFailed, snapshot, setPerfMarkers]);
  useEffect(() => () => setPerfMarkers({}), [setPerfMarkers]);
  // Warm: quicklinks or suggested folders are there, or both lists have arrived
  // (a failed suggestion load is no data).
  const { reportWarm } = props;
  const foldersShown = (snapshot?.folders.length ?? 0) > 0;
  useEffect(
    () => reportWarm((props.quicklinks?.length ?? 0) > 0 || foldersShown || (snapshot !== null && linksLoaded)),
    [props.quicklinks, foldersShown, snapshot, linksLoaded, reportWarm],
  );
  useEffect(() => () => reportWarm(false), [reportWarm]);

  useEffect(() => {
    if (selectedIndex >= 0) document.getElementById(`utility-row-${selectedIndex}`)?.scrollIntoView?.({ block: "nearest" });
  }, [selectedIndex]);

  const openLink = (link: Quicklink) => void props.run(() => call("utility_link_open", { input: { id: link.id } }));
  const openFolder = (folder: FolderSuggestion) => {
    if (!suggestions.busy) void suggestions.act(folder.path, "open");
  };
  const openDialog = (link: Quicklink | null) => {
    tracer.finish();
    setDialog({ link });
  };

  useImperativeHandle(
    props.handle,
    () => ({
      enter() {
        if (!selected) return;
        if ("link" in selected) openLink(selected.link);
        else openFolder(selected.folder);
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
    [rows, selected, selectedIndex, suggestions.busy, props.setSelectedId],
  );

  const rowProps = (row: Row) => {
    const index = rows.indexOf(row);
    return {
      id: `utility-row-${index}`,
      className: `utility-link-row${row === selected ? " is-selected" : ""}`,
      "aria-selected": row === selected,
      onMouseMove: () => {
        if (row !== selected) props.setSelectedId(row.id);
      },
    };
  };

  return (
    <section className="utility-links" aria-label="Quicklinks" data-backspace-pane="">
      <div className="utility-page-toolbar">
        {suggesting ? (
          <label className="utility-switch">
            <input
              type="checkbox"
              role="switch"
              checked={suggestionsOn}
              disabled={suggestions.busy}
              onChange={(event) => void suggestions.setEnabled(event.target.checked)}
            />
            <span className="utility-switch-track" aria-hidden="true" />
            <span> Suggest folders automatically</span>
          </label>
        ) : (
          <span />
        )}
        <button type="button" className="utility-toolbar-button" aria-label="＋ Add quicklink" data-perf-anchor="" onClick={() => openDialog(null)}>
          {/* Drawn: the full-width plus is missing from common Linux fonts. */}
          <svg className="utility-toolbar-plus" viewBox="0 0 12 12" aria-hidden="true">
            <path d="M6 1.5v9M1.5 6h9" />
          </svg>
          Add quicklink
        </button>
      </div>
      <div className="utility-page-list" data-perf-anchor="">
        {links.length > 0 && (
          <>
            <h2 className="utility-section-heading" data-perf-anchor="">
              Saved quicklinks
            </h2>
            <ul className="utility-link-list" role="listbox" aria-label="Saved quicklinks">
              {links.map((link, i) => {
                const row = rows[i]!;
                return (
                  <li key={row.id} role="option" {...rowProps(row)}>
                    <button type="button" className="utility-link-main" onClick={() => openLink(link)}>
                      <span className="utility-row-name">{link.name}</span>
                      <span className="utility-row-detail">{link.target}</span>
                    </button>
                    <button type="button" className="utility-link-button" aria-label={`Edit ${link.name}`} onClick={() => openDialog(link)}>
                      Edit
                    </button>
                  </li>
                );
              })}
            </ul>
          </>
        )}
        {snapshot?.enabled && folders.length > 0 && (
          <>
            <h2 className="utility-section-heading" data-perf-anchor="">
              {folderHeading(folders)}
            </h2>
            <p className="utility-section-hint">{folderHint(folders)}</p>
            <ul className="utility-link-list" role="listbox" aria-label="Suggested folders">
              {folders.map((folder, i) => {
                const row = rows[links.length + i]!;
                return (
                  <li key={row.id} role="option" {...rowProps(row)}>
                    <button type="button" className="utility-link-main" disabled={suggestions.busy} onClick={() => openFolder(folder)}>
                      <span className="utility-row-name">{folder.name}</span>
                      <span className="utility-row-detail">{folder.path}</span>
                    </button>
                    <button
                      type="button"
                      className="utility-link-button"
                      aria-label={`Pin ${folder.name}`}
                      disabled={suggestions.busy}
                      onClick={() => void suggestions.act(folder.path, "pin")}
                    >
                      Pin
                    </button>
                    <button
                      type="button"
                      className="utility-link-button"
                      aria-label={`Hide ${folder.name}`}
                      disabled={suggestions.busy}
                      onClick={() => void suggestions.act(folder.path, "hide")}
                    >
                      Hide
                    </button>
                  </li>
                );
              })}
            </ul>
          </>
        )}
        {snapshot?.enabled && snapshot.unavailable && (
          <p className="utility-section-hint">
            Spotlight is unavailable.{" "}
            <button type="button" className="utility-link-button" onClick={() => void suggestions.reload()}>
              Retry
            </button>
          </p>
        )}
        {suggestions.error && (
          <p className="utility-page-error" role="alert">
            <span>{suggestions.error}</span>
            <button type="button" className="utility-link-button" onClick={() => void suggestions.reload()}>
              Retry
            </button>
          </p>
        )}
        {snapshot === null && !suggestions.error && <p className="utility-empty">Finding folders on this Mac…</p>}
        {snapshot !== null && rows.length === 0 && <p className="utility-empty">{nothingListedText(query, suggestionsOn)}</p>}
      </div>
      {dialog && (
        <QuicklinkDialog
          link={dialog.link}
          reload={props.loadQuicklinks}
          onClose={() => setDialog(null)}
          setNotice={props.setNotice}
          setError={props.setError}
        />
      )}
    </section>
  );
}
