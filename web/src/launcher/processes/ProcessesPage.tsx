// The launcher's "Kill Process" page: the user's processes with their CPU
// and memory use, found by name, process id or listening port, and the
// dialog that asks the core to quit one of them.

import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { call } from "../commands";
import { errorText } from "../core";
import { cpuText, memoryText, PAGE_SIZE, portOf, portState, readProcessList, visibleRows, type ProcessRow, type SortKey } from "./processes";
import { QuitDialog, type QuitTarget } from "./QuitDialog";
import "./processes.css";

const PORT_WAIT_MS = 180;

interface Listing {
  port: number | null;
  rows: ProcessRow[];
  canQuit: boolean;
}


export function ProcessesPage({ desktop, initialQuery }: { desktop: boolean; initialQuery: string }) {
  const [query, setQuery] = useState(initialQuery);
  const [sort, setSort] = useState<SortKey>("cpu");
  const [visibleCount, setVisibleCount] = useState(PAGE_SIZE);
  const [listing, setListing] = useState<Listing | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [status, setStatus] = useState("");
  const [target, setTarget] = useState<QuitTarget | null>(null);
  const [quitting, setQuitting] = useState(false);
  const [quitError, setQuitError] = useState("");
  const fieldRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);

  const state = useMemo(() => portState(query), [query]);
  const stateKey = state.kind === "port" ? `port:${state.port}` : state.kind;

  // One load at a time: a load asked for meanwhile runs when it ends, for
  // the port state of that moment.
  const running = useRef(false);
  const again = useRef<number | null | undefined>(undefined);
  const load = useCallback(async (port: number | null) => {
    if (running.current) {
      again.current = port;
      return;
    }
    running.current = true;
    setLoading(true);
    let next: number | null | undefined = port;
    while (next !== undefined) {
      const asked = next;
      again.current = undefined;
      try {
        const list = readProcessList(await call("launcher_processes", { port: asked }));
        setListing({ port: asked, ...list });
        setError("");
      } catch (failure) {
        setListing(null);
        setError(errorText(failure));
      }
      next = again.current;
    }
    running.current = false;
    setLoading(false);
  }, []);

  const stateRef = useRef(state);
  stateRef.current = state;
  const reload = useCallback(() => {
    if (!desktop || stateRef.current.kind === "invalid") return;
    void load(portOf(stateRef.current));
  }, [desktop, load]);

  useEffect(() => {
    if (!desktop || state.kind === "invalid") return;
    const port = portOf(state);
    if (port === null) {
      void load(null);
      return;
    }
    const timer = window.setTimeout(() => void load(port), PORT_WAIT_MS);
    return () => window.clearTimeout(timer);
    // The port state, not each keystroke, decides.
  }, [desktop, stateKey, load]);

  useEffect(() => {
    window.addEventListener("focus", reload);
    return () => window.removeEventListener("focus", reload);
  }, [reload]);

  const current = listing && state.kind !== "invalid" && listing.port === portOf(state) ? listing : null;
  const rows = useMemo(() => (current ? visibleRows(current.rows, query, state, sort) : []), [current, query, state, sort]);
  const shown = rows.slice(0, visibleCount);
  const canQuit = current?.canQuit ?? true;

  const focusField = () => window.requestAnimationFrame(() => fieldRef.current?.focus());
  const rowButtons = () => Array.from(listRef.current?.querySelectorAll<HTMLButtonElement>("button.process-row") ?? []);

  const openQuit = (row: ProcessRow) => {
    setQuitError("");
    setTarget({ row, port: portOf(state), force: false });
  };

  const closeQuit = () => {
    if (quitting) return;
    const failed = quitError !== "";
    setTarget(null);
    setQuitError("");
    focusField();
    if (failed) reload();
  };

  const confirmQuit = async () => {
    if (!target) return;
    setQuitting(true);
    const { row, port, force } = target;
    try {
      await call("launcher_quit_process", { input: { pid: row.pid, version: row.version, port, force } });
      setTarget(null);
      setStatus(`${force ? "Force quit" : "Quit"} requested for ${row.name} (PID ${row.pid}).`);
      reload();
      focusField();
    } catch (failure) {
      setQuitError(errorText(failure));
    } finally {
      setQuitting(false);
    }
  };

  const fieldKeys = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && !event.nativeEvent.isComposing && current?.canQuit && shown.length > 0) {
      event.preventDefault();
      openQuit(shown[0]!);
    } else if (event.key === "ArrowDown" && shown.length > 0) {
      event.preventDefault();
      event.stopPropagation();
      rowButtons()[0]?.focus();
    }
  };

  const rowKeys = (event: ReactKeyboardEvent<HTMLButtonElement>, index: number) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    event.stopPropagation();
    if (event.key === "ArrowUp" && index === 0) {
      fieldRef.current?.focus();
      return;
    }
    rowButtons()[index + (event.key === "ArrowDown" ? 1 : -1)]?.focus();
  };

  let empty = "";
  if (desktop && state.kind !== "invalid" && rows.length === 0 && !error) {
    if (loading || !current) empty = "Reading processes…";
    else if (state.kind === "port") empty = `No processes owned by you are listening on port ${state.port}.`;
    else empty = "No matching processes.";
  }

  return (
    <section className="utility-page package-processes" aria-label="Kill Process">
      <div className="utility-page-heading">
        <h2>Kill Process</h2>
        <button type="button" className="ui-button ui-button-small" disabled={!desktop || loading || state.kind === "invalid"} onClick={reload}>
          Refresh
        </button>
      </div>
      <input
        ref={fieldRef}
        className="utility-page-field processes-field"
        type="text"
        aria-label="Find a process"
        placeholder="Process name, PID, or port 3000"
        spellCheck={false}
        autoFocus={target === null}
        data-package-autofocus=""
        data-backspace-to-apps=""
        value={query}
        onChange={(event) => {
          setQuery(event.target.value);
          setVisibleCount(PAGE_SIZE);
          setStatus("");
        }}
        onKeyDown={fieldKeys}
      />
      <div className="processes-sort" role="radiogroup" aria-label="Sort by">
        <span>Sort by</span>
        <label>
          <input type="radio" name="process-sort" checked={sort === "cpu"} onChange={() => setSort("cpu")} /> CPU
        </label>
        <label>
          <input type="radio" name="process-sort" checked={sort === "memoryBytes"} onChange={() => setSort("memoryBytes")} /> Memory
        </label>
      </div>
      {!desktop && <p className="processes-note">Open Kova for Mac to manage running processes.</p>}
      {current && !current.canQuit && (
        <p className="processes-note">This Mac can list processes. Open Activity Monitor to quit a process on this version of macOS.</p>
      )}
      {state.kind === "invalid" && <p className="processes-note">Enter a TCP port from 1 to 65535.</p>}
      {error && (
        <p className="package-error" role="alert">
          {error}
        </p>
      )}
      {status && (
        <p className="processes-status" role="status">
          {status}
        </p>
      )}
      {empty && <p className="processes-empty">{empty}</p>}
      {shown.length > 0 && (
        <ul className="processes-list" ref={listRef} aria-label="Processes">
          {shown.map((row, index) => (
            <li key={`${row.pid}:${row.version}`}>
              <button type="button" className="process-row" disabled={!canQuit} onClick={() => openQuit(row)} onKeyDown={(event) => rowKeys(event, index)}>
                <span className="process-name">
                  {row.name} <span className="process-pid">PID {row.pid}</span>
                </span>
                <span className="process-cpu">{cpuText(row.cpu)}</span>
                <span className="process-memory">{memoryText(row.memoryBytes)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {rows.length > shown.length && (
        <button type="button" className="ui-button ui-button-small processes-more" onClick={() => setVisibleCount((count) => count + PAGE_SIZE)}>
          Show more ({rows.length - shown.length})
        </button>
      )}
      {target && (
        <QuitDialog target={target} busy={quitting} error={quitError} onForce={() => setTarget({ ...target, force: true })} onCancel={closeQuit} onConfirm={() => void confirmQuit()} />
      )}
    </section>
  );
}
