// The launcher's personal mail search: recent mail from the sealed cache at
// once, refreshed from the workspace service, filtered as the user types,
// and a whole-mailbox Gmail search on request. A result opens in Gmail.

import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { call } from "../commands";
import { errorText } from "../core";
import {
  clearsShownMail,
  filterMessages,
  gmailThreadUrl,
  QUERY_LIMIT,
  readMailError,
  readSnapshot,
  shortDate,
  usableCache,
  type Mailbox,
  type MailError,
  type MailMessage,
  type MailSnapshot,
} from "./mailSnapshot";
import "./mail.css";

const REFRESH_MS = 60_000;

type Status = "loading" | "synced" | "cached";

interface SearchResult {
  mailbox: Mailbox;
  messages: MailMessage[];
}

interface PendingReconnect {
  accountId: string | null;
  query: string;
}

export interface MailSearchPageProps {
  desktop: boolean;
  initialQuery: string;
  /** The user went to the workspace's mailbox settings; the next opening keeps this page. */
  leftForSettings: () => void;
}

export function MailSearchPage({ desktop, initialQuery, leftForSettings }: MailSearchPageProps) {
  const [query, setQuery] = useState(initialQuery.slice(0, QUERY_LIMIT));
  const [snapshot, setSnapshot] = useState<MailSnapshot | null>(null);
  const [status, setStatus] = useState<Status>("loading");
  const [error, setError] = useState<MailError | null>(null);
  const [result, setResult] = useState<SearchResult | null>(null);
  const [searching, setSearching] = useState(false);
  const [selected, setSelected] = useState(0);
  const fieldRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);

  const refreshes = useRef(0);
  const searches = useRef(0);
  const synced = useRef(false);
  const pendingReconnect = useRef<PendingReconnect | null>(null);
  const queryRef = useRef(query);
  queryRef.current = query;

  const abandonSearch = useCallback(() => {
    searches.current += 1;
    setSearching(false);
  }, []);

  const runSearch = useCallback(
    async (mailbox: Mailbox, text: string) => {
      const serial = ++searches.current;
      setSearching(true);
      try {
        const answer = readSnapshot(await call("launcher_mail", { input: { kind: "search", accountId: mailbox.id, query: text.trim() } }));
        if (serial !== searches.current) return;
        if (!answer) throw { kind: "unavailable", message: "Couldn’t refresh mail." };
        setSnapshot((before) => {
          if (!before) return before;
          const ids = new Set(answer.mailboxes.map((entry) => entry.id));
          return { ...before, mailboxes: answer.mailboxes, messages: before.messages.filter((message) => ids.has(message.accountId)) };
        });
        const listed = answer.mailboxes.find((entry) => entry.id === mailbox.id) ?? mailbox;
        setResult({ mailbox: listed, messages: answer.messages });
        setSelected(0);
        setError(null);
      } catch (failure) {
        if (serial !== searches.current) return;
        const mailError = readMailError(failure);
        if (clearsShownMail(mailError.kind)) {
          setSnapshot(null);
          setResult(null);
        }
        setError(mailError);
        if (mailError.kind === "access") void reloadRef.current();
      } finally {
        if (serial === searches.current) setSearching(false);
      }
    },
    [],
  );

  const refresh = useCallback(async () => {
    if (!desktop || document.visibilityState === "hidden") return;
    const serial = ++refreshes.current;
    try {
      const answer = readSnapshot(await call("launcher_mail", { input: { kind: "recent" } }));
      if (serial !== refreshes.current) return;
      if (!answer) throw { kind: "unavailable", message: "Couldn’t refresh mail." };
      synced.current = true;
      setSnapshot(answer);
      setStatus("synced");
      setError(null);
      setResult((before) => (before && answer.mailboxes.some((mailbox) => mailbox.id === before.mailbox.id) ? before : null));
      const waiting = pendingReconnect.current;
      if (waiting) {
        const mailbox = waiting.accountId === null ? answer.mailboxes.find((entry) => entry.owned) : answer.mailboxes.find((entry) => entry.id === waiting.accountId);
        if (mailbox) {
          pendingReconnect.current = null;
          if (waiting.query === queryRef.current && waiting.query.trim() !== "") void runSearch(mailbox, waiting.query);
        }
      }
    } catch (failure) {
      if (serial !== refreshes.current) return;
      const mailError = readMailError(failure);
      if (clearsShownMail(mailError.kind)) setSnapshot(null);
      abandonSearch();
      setStatus("cached");
      setError(mailError);
    }
  }, [abandonSearch, desktop, runSearch]);

  const reload = useCallback(async () => {
    if (!desktop) return;
    try {
      const cached = readSnapshot(await call("launcher_mail", { input: { kind: "cached" } }));
      const usable = cached ? usableCache(cached, Date.now()) : null;
      if (!synced.current && usable) {
        setSnapshot(usable);
        setStatus("cached");
      }
    } catch {
      // The refresh below reports what is wrong.
    }
    await refresh();
  }, [desktop, refresh]);
  const reloadRef = useRef(reload);
  reloadRef.current = reload;

  useEffect(() => {
    void reload();
  }, [reload]);

  useEffect(() => {
    const again = () => void refresh();
    const visible = () => {
      if (document.visibilityState === "visible") again();
    };
    window.addEventListener("focus", again);
    document.addEventListener("visibilitychange", visible);
    const timer = window.setInterval(again, REFRESH_MS);
    return () => {
      window.removeEventListener("focus", again);
      document.removeEventListener("visibilitychange", visible);
      window.clearInterval(timer);
    };
  }, [refresh]);

  // A summary a day old goes, with any search result, and the page loads again.
  useEffect(() => {
    if (!snapshot) return;
    const timer = window.setTimeout(() => {
      synced.current = false;
      setSnapshot(null);
      setResult(null);
      setStatus("loading");
      void reload();
    }, Math.max(0, snapshot.checkedAt + 86_400_000 - Date.now()));
    return () => window.clearTimeout(timer);
  }, [snapshot, reload]);

  const mailboxes = snapshot?.mailboxes ?? [];
  const several = mailboxes.length > 1;
  const emailOf = useMemo(() => new Map(mailboxes.map((mailbox) => [mailbox.id, mailbox.email])), [mailboxes]);
  const shown = useMemo(
    () => (result ? result.messages : snapshot ? filterMessages(snapshot.messages, query) : []),
    [result, snapshot, query],
  );
  const current = Math.min(selected, Math.max(0, shown.length - 1));

  const openMessage = async (message: MailMessage) => {
    const email = emailOf.get(message.accountId) ?? (result?.mailbox.id === message.accountId ? result.mailbox.email : "");
    try {
      await call("utility_open_url", { input: { url: gmailThreadUrl(email, message.threadId) } });
    } catch {
      setError({ kind: "open", message: "Couldn’t open this conversation in Gmail." });
    }
  };

  const openSettings = async (mailbox: Mailbox | null) => {
    const settings = snapshot?.mailboxSettings;
    if (!settings) return;
    pendingReconnect.current = { accountId: mailbox?.id ?? null, query: queryRef.current };
    try {
      await call("launcher_mail_settings", {
        workspaceId: settings.workspaceId,
        mailbox: mailbox ? (mailbox.linkedUserId ?? mailbox.id) : null,
        linked: typeof mailbox?.linkedUserId === "string",
      });
      leftForSettings();
    } catch {
      setError({ kind: "open", message: "Couldn’t open Mailboxes." });
    }
  };

  const unlock = async () => {
    try {
      await call("utility_unlock_session");
      setError(null);
      void reload();
    } catch (failure) {
      setError({ kind: "locked", message: errorText(failure) });
    }
  };

  const rows = () => Array.from(listRef.current?.querySelectorAll<HTMLButtonElement>("button.mail-row") ?? []);
  const select = (index: number) => {
    setSelected(index);
    rows()[index]?.scrollIntoView?.({ block: "nearest" });
  };

  const keys = (event: ReactKeyboardEvent<HTMLElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === "Enter" && shown.length > 0) {
      event.preventDefault();
      void openMessage(shown[current]!);
    } else if ((event.key === "ArrowDown" || event.key === "ArrowUp") && shown.length > 0) {
      event.preventDefault();
      event.stopPropagation();
      const step = event.key === "ArrowDown" ? 1 : -1;
      select((current + step + shown.length) % shown.length);
    }
  };

  let empty = "";
  if (snapshot && mailboxes.length > 0 && shown.length === 0) {
    empty = result ? "No Gmail matches." : query.trim() !== "" ? "No matches in recent mail." : "No recent messages synced yet.";
  }

  return (
    <section className="utility-page package-mail" role="region" aria-label="Personal mail search">
      <div className="utility-page-heading">
        <h2>Search mail</h2>
        <button type="button" className="ui-button ui-button-small" disabled={!desktop} onClick={() => void reload()}>
          Refresh
        </button>
      </div>
      <input
        ref={fieldRef}
        className="utility-page-field mail-field"
        type="text"
        aria-label="Search personal mail"
        placeholder="Sender, subject, or words in a message…"
        maxLength={QUERY_LIMIT}
        spellCheck={false}
        autoFocus
        data-package-autofocus=""
        data-backspace-to-apps=""
        value={query}
        onChange={(event) => {
          setQuery(event.target.value.slice(0, QUERY_LIMIT));
          abandonSearch();
          setResult(null);
          setSelected(0);
        }}
        onKeyDown={keys}
      />
      {error && (
        <div className="mail-error" role="alert">
          <span>{error.message}</span>
          {error.kind === "locked" && (
            <button type="button" className="ui-button ui-button-small" onClick={() => void unlock()}>
              Unlock Kova
            </button>
          )}
          {(error.kind === "expired" || error.kind === "missing") && (
            <button type="button" className="ui-button ui-button-small" onClick={() => void call("connect_account").catch((failure) => setError({ kind: "open", message: errorText(failure) }))}>
              Sign in with Chrome
            </button>
          )}
        </div>
      )}
      {!snapshot && !error && <p className="mail-note">Loading recent mail…</p>}
      {snapshot?.mailboxSettings && snapshot.mailboxSettings.reconnect.length > 0 && (
        <div className="mail-reconnect">
          {snapshot.mailboxSettings.reconnect.map((mailbox) => (
            <button key={mailbox.id} type="button" className="ui-button ui-button-small" onClick={() => void openSettings(mailbox)}>
              Reconnect {mailbox.email}
            </button>
          ))}
        </div>
      )}
      {snapshot && mailboxes.length === 0 && (
        snapshot.mailboxSettings ? (
          <button type="button" className="ui-button ui-button-small ui-button-primary mail-connect" onClick={() => void openSettings(null)}>
            Connect Gmail
          </button>
        ) : (
          <p className="mail-note">{status === "cached" ? "Checking connected mailboxes…" : "No searchable mailboxes for this login."}</p>
        )
      )}
      {snapshot && mailboxes.length > 0 && (
        <div className="mail-status-row">
          <p className="mail-status" role="status">
            <span>{result ? `Gmail · ${result.mailbox.email}` : status === "cached" ? "Saved on this Mac" : "Recent mail"}</span>
            <span> · </span>
            <span>{shown.length}</span>
            <span> messages</span>
          </p>
          {result && (
            <button
              type="button"
              className="ui-button ui-button-small mail-back"
              onClick={() => {
                setResult(null);
                setSelected(0);
              }}
            >
              Back to recent
            </button>
          )}
        </div>
      )}
      {shown.length > 0 && (
        <ul className="mail-list" ref={listRef} aria-label="Mail results">
          {shown.map((message, index) => (
            <li key={`${message.accountId}:${message.id}`}>
              <button
                type="button"
                className={`mail-row${index === current ? " is-selected" : ""}`}
                aria-current={index === current ? "true" : undefined}
                onFocus={() => setSelected(index)}
                onClick={() => void openMessage(message)}
                onKeyDown={keys}
              >
                <span className="mail-row-top">
                  <span className="mail-subject">{message.subject || "(No subject)"}</span>
                  <span className="mail-date">{shortDate(message.receivedAt)}</span>
                </span>
                <span className="mail-from">
                  {message.from}
                  {several && ` · ${emailOf.get(message.accountId) ?? ""}`}
                </span>
                <span className="mail-snippet">{message.snippet}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {empty && <p className="mail-empty">{empty}</p>}
      {snapshot && mailboxes.length > 0 && query.trim() !== "" && !result && (
        <div className="mail-search-buttons">
          {mailboxes.length === 1 ? (
            <button type="button" className="ui-button ui-button-small" disabled={searching} onClick={() => void runSearch(mailboxes[0]!, query)}>
              {searching ? "Searching Gmail…" : "Search all Gmail"}
            </button>
          ) : (
            mailboxes.map((mailbox) => (
              <button key={mailbox.id} type="button" className="ui-button ui-button-small" disabled={searching} onClick={() => void runSearch(mailbox, query)}>
                {searching ? "Searching Gmail…" : `Search ${mailbox.email}`}
              </button>
            ))
          )}
        </div>
      )}
    </section>
  );
}
