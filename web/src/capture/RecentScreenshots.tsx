// The filmstrip of recent screenshots: a tile per screenshot that opens it
// in the editor and can copy its text, and a search over file names and
// recognised text.

import { useEffect, useMemo, useRef, useState } from "react";
import { errorText, invoke } from "./core";
import type { ScreenshotRecent } from "./types";

export interface RecentScreenshotsProps {
  items: ScreenshotRecent[];
  error: string;
  loading: boolean;
  busy: boolean;
  open: (name: string) => void;
  reopen: () => void;
  copyText: (text: string) => Promise<unknown>;
}

/** Every word of the query occurs in the name or the recognised text. */
export function matchesQuery(item: ScreenshotRecent, text: string | undefined, query: string): boolean {
  const words = query.trim().toLocaleLowerCase().split(/\s+/).filter(Boolean);
  const haystack = `${item.name} ${item.available ? (text ?? "") : ""}`.toLocaleLowerCase();
  return words.every((word) => haystack.includes(word));
}

function Tile({
  item,
  busy,
  copying,
  open,
  copy,
}: {
  item: ScreenshotRecent;
  busy: boolean;
  copying: string | null;
  open: (name: string) => void;
  copy: (name: string) => void;
}) {
  const ref = useRef<HTMLLIElement>(null);
  const [near, setNear] = useState(false);
  const [preview, setPreview] = useState<string | "failed" | null>(null);

  useEffect(() => {
    if (!item.available || near) return;
    const element = ref.current;
    if (!element || typeof IntersectionObserver === "undefined") {
      setNear(true);
      return;
    }
    const strip = element.closest(".capture-recents-strip");
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) setNear(true);
    }, { root: strip, rootMargin: "0px 150px 0px 150px" });
    observer.observe(element);
    return () => observer.disconnect();
  }, [item.available, near]);

  useEffect(() => {
    if (!near || !item.available) return;
    let gone = false;
    invoke("capture_thumbnail", { name: item.name })
      .then((url) => !gone && setPreview(typeof url === "string" ? url : "failed"))
      .catch(() => !gone && setPreview("failed"));
    return () => {
      gone = true;
    };
  }, [near, item.available, item.name]);

  const when = new Date(item.createdAt);
  const time = when.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit", second: "2-digit" });
  const day = when.toLocaleDateString(undefined, { month: "short", day: "numeric" });
  return (
    <li ref={ref} className="capture-recent" data-available={item.available ? "yes" : "no"}>
      <button
        type="button"
        className="capture-recent-open"
        aria-label={`Annotate ${item.name}`}
        title={item.name}
        disabled={busy || !item.available}
        onClick={() => open(item.name)}
      >
        <span className="capture-recent-picture">
          {!item.available ? (
            <span className="capture-recent-placeholder">File unavailable</span>
          ) : preview === "failed" ? (
            <span className="capture-recent-placeholder">Preview unavailable</span>
          ) : preview ? (
            <img src={preview} alt="" />
          ) : (
            <span className="capture-recent-placeholder">Loading preview…</span>
          )}
        </span>
        <span className="capture-recent-when">
          <strong>{time}</strong> {day}
        </span>
      </button>
      <button
        type="button"
        className="capture-recent-copy"
        aria-label={`Copy Text from ${item.name}`}
        disabled={busy || copying !== null || !item.available}
        onClick={() => copy(item.name)}
      >
        {copying === item.name ? "Reading text…" : "Copy Text"}
      </button>
    </li>
  );
}

export function RecentScreenshots({ items, error, loading, busy, open, reopen, copyText }: RecentScreenshotsProps) {
  const [query, setQuery] = useState("");
  const [texts, setTexts] = useState<Record<string, string>>({});
  const [unreadable, setUnreadable] = useState(0);
  const [reading, setReading] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const [copying, setCopying] = useState<string | null>(null);
  const [copyReport, setCopyReport] = useState("");
  const [copyError, setCopyError] = useState("");
  const searching = query.trim() !== "";

  // Reads the text of every available screenshot, one after another; starts
  // over when the list changes, when a search begins or on retry.
  useEffect(() => {
    if (!searching) return;
    let gone = false;
    setReading(true);
    setUnreadable(0);
    void (async () => {
      let failed = 0;
      for (const item of items) {
        if (gone) return;
        if (!item.available) continue;
        try {
          const text = await invoke("capture_recognize_text", { name: item.name });
          if (!gone) setTexts((known) => ({ ...known, [item.name]: typeof text === "string" ? text : "" }));
        } catch {
          failed += 1;
        }
      }
      if (!gone) {
        setUnreadable(failed);
        setReading(false);
      }
    })();
    return () => {
      gone = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [items, searching, attempt]);

  const shown = useMemo(
    () => (searching ? items.filter((item) => matchesQuery(item, texts[item.name], query)) : items),
    [items, query, searching, texts],
  );

  const copy = async (name: string) => {
    setCopying(name);
    setCopyReport("");
    setCopyError("");
    try {
      const text = await invoke("capture_recognize_text", { name });
      if (typeof text === "string" && text.trim() !== "") {
        await copyText(text);
        setCopyReport("Text copied.");
      } else {
        setCopyReport("No text found in this screenshot.");
      }
    } catch (failure) {
      setCopyError(errorText(failure));
    } finally {
      setCopying(null);
    }
  };

  let empty = "";
  if (shown.length === 0) {
    if (searching) empty = reading ? "" : "No matching screenshots.";
    else if (!error) empty = loading ? "Loading screenshots…" : "Your last 12 screenshots will appear here. Click one to open it in Draw.";
  }

  return (
    <section className="capture-recents" aria-label="Recent screenshots">
      <div className="capture-recents-head">
        <h3>Recent screenshots</h3>
        {items.length > 0 && (
          <>
            <span className="capture-recents-hint">Click a thumbnail to annotate in Draw.</span>
            <button type="button" className="ui-button ui-button-small capture-button" disabled={busy} onClick={reopen}>
              Reopen Last Screenshot
            </button>
          </>
        )}
      </div>
      {items.length > 0 && (
        <input
          className="capture-recents-search"
          type="search"
          aria-label="Search recent screenshots"
          placeholder="Search filenames or text in screenshots…"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          data-backspace-to-apps={busy ? undefined : ""}
          aria-description={!busy && query === "" ? "Press Backspace to return to Apps." : undefined}
        />
      )}
      {searching && reading && <p className="capture-recents-reading">Reading screenshot text on this Mac…</p>}
      {searching && !reading && unreadable > 0 && (
        <p className="capture-recents-reading">
          {unreadable} {unreadable === 1 ? "screenshot could" : "screenshots could"} not be read.{" "}
          <button type="button" className="capture-link" onClick={() => setAttempt((n) => n + 1)}>
            Retry text search
          </button>
        </p>
      )}
      {error && (
        <p className="package-error" role="alert">
          {error}
        </p>
      )}
      {shown.length > 0 ? (
        <ul className="capture-recents-strip">
          {shown.map((item) => (
            <Tile key={item.name} item={item} busy={busy} copying={copying} open={open} copy={(name) => void copy(name)} />
          ))}
        </ul>
      ) : (
        empty && <p className="capture-recents-empty">{empty}</p>
      )}
      {copyReport && <p role="status">{copyReport}</p>}
      {copyError && (
        <p className="package-error" role="alert">
          {copyError}
        </p>
      )}
    </section>
  );
}
