// The dialog in which the user chooses up to four windows of other
// applications for the next message.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { call } from "../../launcher/commands";
import { errorText } from "../../launcher/core";
import { OverlayDialog } from "../reply/OverlayDialog";
import { MAX_WINDOWS, readTargets, type DesktopTarget } from "./desktopTools";

export interface WindowChooserProps {
  selected: readonly DesktopTarget[];
  local: boolean;
  onChange: (targets: DesktopTarget[]) => void;
  onClose: () => void;
}

export function WindowChooser({ selected, local, onChange, onClose }: WindowChooserProps) {
  const [windows, setWindows] = useState<DesktopTarget[]>([]);
  const [selection, setSelection] = useState<DesktopTarget[]>(() => [...selected]);
  const [search, setSearch] = useState("");
  const [refresh, setRefresh] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const open = useRef(true);
  const searchField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    open.current = true;
    // The modal dialog gives its first button the focus; the search field takes it.
    searchField.current?.focus();
    return () => {
      open.current = false;
    };
  }, []);

  useEffect(() => {
    setLoading(true);
    setError("");
    call("utility_desktop_windows", {})
      .then((answer) => {
        if (!open.current) return;
        const listed = readTargets(answer);
        setWindows(listed);
        setSelection((before) => before.filter((item) => listed.some((window) => window.id === item.id && window.app === item.app && window.title === item.title)));
      })
      .catch((failure: unknown) => {
        if (!open.current) return;
        setWindows([]);
        setSelection([]);
        setError(errorText(failure));
      })
      .finally(() => {
        if (open.current) setLoading(false);
      });
  }, [refresh]);

  const query = search.trim().toLowerCase();
  const shown = useMemo(
    () => (query === "" ? windows : windows.filter((window) => `${window.app} ${window.title}`.toLowerCase().includes(query))),
    [query, windows],
  );
  const chosen = useCallback((window: DesktopTarget) => selection.some((item) => item.id === window.id), [selection]);
  const full = selection.length >= MAX_WINDOWS;
  const toggle = (window: DesktopTarget) =>
    setSelection((before) => (before.some((item) => item.id === window.id) ? before.filter((item) => item.id !== window.id) : before.length >= MAX_WINDOWS ? before : [...before, window]));
  const openSettings = () => {
    call("utility_request_paste_access", {})
      .then(() => {
        if (open.current) setRefresh((value) => value + 1);
      })
      .catch((failure: unknown) => {
        if (open.current) setError(errorText(failure));
      });
  };
  const count = selection.length;
  const useLabel = count === 0 ? "Use no windows" : `Use ${count} ${count === 1 ? "window" : "windows"}`;

  return (
    <OverlayDialog name="Choose Mac windows" close={onClose}>
      <div className="chat-overlay-head">
        <h2>Use Mac apps</h2>
        <button type="button" onClick={onClose}>
          Cancel
        </button>
      </div>
      <p className="desktop-chooser-note">
        {"Choose up to four windows for this message. "}
        {local
          ? "Their contents go to the model on this Mac."
          : "Workspace AI receives window text and any image it requests. Automatic appshots stay on this Mac."}
        {" Kova asks before changing a window."}
      </p>
      <input
        className="desktop-chooser-search"
        type="search"
        ref={searchField}
        aria-label="Find a Mac window"
        placeholder="Find an app or window…"
        autoFocus
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      {error && (
        <div className="desktop-chooser-error" role="alert">
          <p>{error}</p>
          {error.includes("Accessibility") && (
            <button type="button" onClick={openSettings}>
              Open Accessibility settings
            </button>
          )}
        </div>
      )}
      <div className="desktop-chooser-list">
        {loading ? (
          <p className="desktop-chooser-empty">Finding windows…</p>
        ) : shown.length === 0 ? (
          <p className="desktop-chooser-empty">{windows.length > 0 ? "No matching windows." : "Open the windows you want to use, then refresh."}</p>
        ) : (
          shown.map((window) => (
            <label key={window.id} className="desktop-chooser-row">
              <input type="checkbox" checked={chosen(window)} disabled={full && !chosen(window)} onChange={() => toggle(window)} />
              <span className="desktop-chooser-app">{window.app}</span>
              <span className="desktop-chooser-title">{window.title || "Untitled window"}</span>
            </label>
          ))
        )}
      </div>
      <div className="desktop-chooser-foot">
        <button type="button" disabled={loading} onClick={() => setRefresh((value) => value + 1)}>
          Refresh
        </button>
        <button
          type="button"
          className="chat-primary"
          disabled={loading}
          onClick={() => {
            onChange(selection);
            onClose();
          }}
        >
          {useLabel}
        </button>
      </div>
    </OverlayDialog>
  );
}
