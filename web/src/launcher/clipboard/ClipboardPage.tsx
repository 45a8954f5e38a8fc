// The clipboard page: the saved history, newest first with pinned items on
// top, a preview of the selected item, and paste, copy, pin, delete, clear
// and attach-to-AI on it.

import { useCallback, useEffect, useImperativeHandle, useRef, useState, type RefObject } from "react";
import { assetUrl } from "../../desktop/assets";
import { Select, type SelectOption } from "../../ui";
import { call } from "../commands";
import { ConfirmDialog } from "./ConfirmDialog";
import { errorText } from "../core";
import type { PerformanceTracer } from "../perf/tracer";
import type { PageHandle } from "../root/RootPage";
import type { ActionItem } from "../shell/ActionPanel";
import type { Snippet, UtilitySettings } from "../types";
import {
  ATTACH_LIMIT,
  emptyText,
  gibCap,
  imageLabel,
  PREVIEW_LIMITED,
  previewLimited,
  sizeText,
  TOO_LONG_TO_ATTACH,
  type ClipboardEntry,
  type ClipboardKind,
} from "./clipboardText";
import { SnippetDialog, type SnippetDialogTarget } from "../snippets/SnippetDialog";
import { proposedSnippetName } from "../snippets/snippetRows";
import { useClipboardList } from "./useClipboardList";
import "./clipboard.css";

export type RowAction = "copy" | "paste" | "pin" | "delete";

export interface ClipboardPageProps {
  handle: RefObject<PageHandle | null>;
  desktop: boolean;
  query: string;
  kind: ClipboardKind;
  setKind: (kind: ClipboardKind) => void;
  settings: UtilitySettings;
  selectedId: string | null;
  setSelectedId: (id: string | null) => void;
  tracer: PerformanceTracer;
  /** Whether the page's data is there for a trace that begins now. */
  reportWarm: (warm: boolean) => void;
  setError: (text: string) => void;
  setNotice: (text: string) => void;
  saveSettings: (input: { capturePaused: boolean }) => Promise<void>;
  openGuide: () => void;
  openActions: () => void;
  closeActions: () => void;
  goSnippets: () => void;
  /** The saved snippets, to offer an existing snippet's name again; null until loaded. */
  snippets: readonly Snippet[] | null;
  loadSnippets: () => Promise<void>;
  /** Adds the entry to the chat's attachments (unless there) and shows the chat. */
  attach: (entry: ClipboardEntry) => void;
  setPerfState: (state: "loading" | "empty" | "ready" | "error" | undefined) => void;
}

const CLIPBOARD_KINDS: SelectOption<ClipboardKind>[] = [
  { value: "all", label: "All types" },
  { value: "text", label: "Text" },
  { value: "image", label: "Images" },
];

type Confirmation = { kind: "clear" } | { kind: "delete"; row: ClipboardEntry } | null;

function addressOf(path: string): string {
  return /^(data:|https?:|asset:)/i.test(path) ? path : assetUrl(path);
}

export function ClipboardPage(props: ClipboardPageProps) {
  const { settings, query, kind, tracer, setError, setNotice } = props;
  const { list, load } = useClipboardList(props.desktop, query, kind, tracer);
  // Warm: the list for an empty query and the current type is loaded without failure.
  const { reportWarm } = props;
  useEffect(() => reportWarm(list.loaded && !list.failed && list.query === "" && list.kind === kind), [list, kind, reportWarm]);
  useEffect(() => () => reportWarm(false), [reportWarm]);
  const [confirm, setConfirm] = useState<Confirmation>(null);
  const [snippetTarget, setSnippetTarget] = useState<SnippetDialogTarget | null>(null);
  const rows = list.rows;
  const selected = rows.find((row) => row.id === props.selectedId) ?? rows[0];
  const selectedIndex = selected ? rows.indexOf(selected) : -1;
  const paste = settings.pasteAvailable;

  const { setPerfState } = props;
  useEffect(() => {
    setPerfState(!list.loaded ? "loading" : list.failed && rows.length === 0 ? "error" : rows.length === 0 ? "empty" : "ready");
  }, [list.loaded, list.failed, rows.length, setPerfState]);
  useEffect(() => () => setPerfState(undefined), [setPerfState]);

  useEffect(() => {
    if (selectedIndex >= 0) document.getElementById(`utility-row-${selectedIndex}`)?.scrollIntoView?.({ block: "nearest" });
  }, [selectedIndex]);

  const act = useCallback(
    async (row: ClipboardEntry | undefined, action: RowAction): Promise<boolean> => {
      if (!row) return false;
      tracer.finish();
      if (action === "paste" && !settings.pasteAvailable) {
        props.openGuide();
        return false;
      }
      setError("");
      try {
        await call("utility_clipboard_action", { input: { id: row.id, action, pinned: !row.pinned } });
      } catch (failure) {
        setError(errorText(failure));
        return false;
      }
      void load();
      props.closeActions();
      setConfirm(null);
      if (action === "copy") setNotice("Copied");
      else if (action === "pin") setNotice(row.pinned ? "Unpinned" : "Pinned");
      else if (action === "delete") setNotice("Deleted");
      return true;
    },
    [load, props, setError, setNotice, settings.pasteAvailable, tracer],
  );

  const attach = useCallback(
    async (row: ClipboardEntry | undefined) => {
      if (!row) return;
      let entry = row;
      if (row.kind === "text") {
        try {
          entry = (await call("utility_clipboard_get", { input: { id: row.id } })) as ClipboardEntry;
        } catch (failure) {
          setError(errorText(failure));
          return;
        }
        if ((entry?.text ?? "").length > ATTACH_LIMIT) {
          setError(TOO_LONG_TO_ATTACH);
          return;
        }
      }
      props.attach(entry);
    },
    [props, setError],
  );

  const clear = useCallback(async () => {
    setError("");
    try {
      await call("utility_clipboard_clear", { input: {} });
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    void load();
    setConfirm(null);
    setNotice("History cleared");
  }, [load, setError, setNotice]);

  useImperativeHandle(
    props.handle,
    () => ({
      enter() {
        void act(selected, "paste");
      },
      tab() {},
      move(delta) {
        if (rows.length === 0) return;
        const next = (selectedIndex + delta + rows.length) % rows.length;
        props.setSelectedId(rows[next]!.id);
      },
      askAi() {},
      refreshSlack() {},
      actions(): ActionItem[] {
        if (!selected) return [];
        const items: ActionItem[] = [{ label: selected.pinned ? "Unpin" : "Pin", run: () => void act(selected, "pin") }];
        if (selected.kind === "text")
          items.push({
            label: "Save as Snippet…",
            run: () => {
              props.closeActions();
              setSnippetTarget({ kind: "save", entry: { id: selected.id }, name: proposedSnippetName({ id: selected.id, text: selected.text ?? "" }, props.snippets ?? []) });
            },
          });
        items.push({
          label: "Delete…",
          run: () => {
            props.closeActions();
            setConfirm({ kind: "delete", row: selected });
          },
        });
        return items;
      },
    }),
    [act, props, rows, selected, selectedIndex, setError],
  );

  const storage = settings.clipboardStoragePath;
  return (
    <section className="clipboard-page" aria-label="Clipboard history">
      {settings.capturePaused && (
        <div className="clipboard-off">
          <div>
            <h2>Clipboard history is off</h2>
            <p>New copies aren’t being saved. Enable capture to keep text and images on this Mac. You can pause it anytime.</p>
          </div>
          <button type="button" className="ui-button ui-button-small ui-button-primary" onClick={props.openGuide}>
            Enable capture
          </button>
        </div>
      )}
      <div className="clipboard-toolbar" data-perf-anchor="">
        <Select
          label="Clipboard type"
          value={kind}
          options={CLIPBOARD_KINDS}
          onChange={(next) => {
            tracer.finish();
            props.setKind(next);
          }}
        />
        <span className="clipboard-limits">
          {settings.retentionDays} days · {gibCap(settings.maxBytes)} GiB cap
        </span>
        <span className="clipboard-toolbar-space" />
        {!settings.capturePaused && (
          <button type="button" className="ui-button ui-button-small" onClick={() => void props.saveSettings({ capturePaused: true }).catch((failure: unknown) => setError(errorText(failure)))}>
            Pause capture
          </button>
        )}
        <button type="button" className="ui-button ui-button-small" onClick={props.goSnippets}>
          Snippets
        </button>
        <button type="button" className="ui-button ui-button-small" onClick={() => setConfirm({ kind: "clear" })}>
          Clear…
        </button>
      </div>
      <div className="clipboard-body">
        <div className="clipboard-list" role="list" aria-label="Clipboard items" data-perf-anchor="">
          {rows.map((row, index) => (
            <button
              key={row.id}
              type="button"
              role="listitem"
              id={`utility-row-${index}`}
              className={`clipboard-row${row === selected ? " is-selected" : ""}`}
              aria-current={row === selected ? "true" : undefined}
              title={paste ? "Paste into previous app · Right-click for actions" : "Set up paste access · Right-click for actions"}
              onMouseMove={() => {
                if (row !== selected) props.setSelectedId(row.id);
              }}
              onClick={() => {
                props.setSelectedId(row.id);
                void act(row, "paste");
              }}
              onContextMenu={(event) => {
                event.preventDefault();
                props.setSelectedId(row.id);
                props.openActions();
              }}
            >
              {row.kind === "image" ? (
                <img className="clipboard-thumb" src={addressOf(row.thumbnailPath || row.imagePath || "")} alt="" />
              ) : (
                <span className="clipboard-letter" aria-hidden="true">
                  T
                </span>
              )}
              <span className="clipboard-row-text">{row.kind === "image" ? imageLabel(row) : row.text || "(empty text)"}</span>
              {row.pinned && <span className="clipboard-pinned">Pinned</span>}
              <span className="clipboard-row-hint">{paste ? "Paste ↵" : "Set up paste"}</span>
            </button>
          ))}
          {rows.length === 0 && list.loaded && <p className="clipboard-empty">{emptyText(query, settings.capturePaused)}</p>}
        </div>
        {selected && (
          <aside className="clipboard-preview" aria-label="Preview">
            <div className="clipboard-preview-content">
              {selected.kind === "image" ? (
                <img src={addressOf(selected.imagePath || selected.thumbnailPath || "")} alt={imageLabel(selected)} />
              ) : (
                <>
                  <pre>{selected.text ?? ""}</pre>
                  {previewLimited(selected) && <p className="clipboard-preview-note">{PREVIEW_LIMITED}</p>}
                </>
              )}
            </div>
            <dl className="clipboard-facts">
              <dt>Source</dt>
              <dd>{selected.source || "Unknown"}</dd>
              <dt>Copied</dt>
              <dd>{new Date(selected.createdAt).toLocaleString()}</dd>
              <dt>Size</dt>
              <dd>{sizeText(selected.byteSize)}</dd>
            </dl>
            <div className="clipboard-preview-buttons">
              <button type="button" className="ui-button ui-button-small" onClick={() => void act(selected, "copy")}>
                Copy
              </button>
              {paste ? (
                <button type="button" className="ui-button ui-button-small ui-button-primary" title="Paste into previous app" onClick={() => void act(selected, "paste")}>
                  Paste ↵
                </button>
              ) : (
                <button type="button" className="ui-button ui-button-small ui-button-primary" title="Open clipboard paste permissions" onClick={props.openGuide}>
                  Set up paste…
                </button>
              )}
              <button type="button" className="ui-button ui-button-small" onClick={() => void attach(selected)}>
                Attach to AI
              </button>
              <button type="button" className="ui-button ui-button-small" onClick={props.openActions}>
                More actions…
              </button>
            </div>
          </aside>
        )}
      </div>
      <p className="clipboard-privacy">
        Stored only on this Mac. Your history is never synced to Kova’s servers. Only items you attach and send are shared with AI.
        {storage && (
          <>
            {" "}
            <span className="clipboard-storage">{storage}</span>{" "}
            <button type="button" className="clipboard-link" onClick={() => void call("utility_reveal_clipboard_storage").catch((failure: unknown) => setError(errorText(failure)))}>
              Show in Finder ↗
            </button>{" "}
            Inspect <code>utilities.sqlite</code> for text and metadata, or <code>clipboard/</code> for images.
          </>
        )}
      </p>
      {confirm?.kind === "clear" && (
        <ConfirmDialog
          label="Clear clipboard history"
          heading="Clear clipboard history?"
          text="All clipboard history, including pinned items, will be removed from this Mac. Your snippets are kept separately."
          action="Clear history"
          onConfirm={() => void clear()}
          onCancel={() => setConfirm(null)}
        />
      )}
      {confirm?.kind === "delete" && (
        <ConfirmDialog
          label="Delete clipboard item"
          heading="Delete this clipboard item?"
          text="This saved clipboard item will be removed from this Mac."
          action="Delete"
          onConfirm={() => void act(confirm.row, "delete")}
          onCancel={() => setConfirm(null)}
        />
      )}
      {snippetTarget && (
        <SnippetDialog
          target={snippetTarget}
          onClose={() => setSnippetTarget(null)}
          onDone={(notice) => {
            setSnippetTarget(null);
            setNotice(notice);
            void props.loadSnippets();
          }}
        />
      )}
    </section>
  );
}
