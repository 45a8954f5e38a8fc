// The mail page's records: the summary the core answers, its error values,
// the cache's freshness, the local filter and the Gmail address of a thread.

export interface Mailbox {
  id: string;
  email: string;
  owned: boolean;
  linkedUserId?: string | null;
}

export interface MailMessage {
  id: string;
  accountId: string;
  threadId: string;
  subject: string;
  from: string;
  snippet: string;
  receivedAt: number;
}

export interface MailboxSettings {
  workspaceId: string;
  reconnect: Mailbox[];
}

export interface MailSnapshot {
  checkedAt: number;
  mailboxes: Mailbox[];
  messages: MailMessage[];
  mailboxSettings?: MailboxSettings;
}

export type MailErrorKind = "unavailable" | "offline" | "storage" | "locked" | "expired" | "missing" | "access" | "query" | "open";

export interface MailError {
  kind: MailErrorKind;
  message: string;
}

/** A cached summary counts for one day. */
export const CACHE_FRESH_MS = 86_400_000;
export const QUERY_LIMIT = 400;

const KINDS: readonly string[] = ["unavailable", "offline", "storage", "locked", "expired", "missing", "access", "query", "open"];

/** Kinds that need unlocking or signing in: what was shown goes. */
export function clearsShownMail(kind: MailErrorKind): boolean {
  return kind === "locked" || kind === "missing" || kind === "expired" || kind === "access";
}

export function readMailError(failure: unknown): MailError {
  if (failure && typeof failure === "object") {
    const value = failure as { kind?: unknown; message?: unknown };
    if (typeof value.kind === "string" && KINDS.includes(value.kind) && typeof value.message === "string") {
      return { kind: value.kind as MailErrorKind, message: value.message };
    }
  }
  return { kind: "unavailable", message: "Couldn’t refresh mail." };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function readMailbox(value: unknown): Mailbox | null {
  if (!isObject(value) || typeof value.id !== "string" || typeof value.email !== "string") return null;
  const mailbox: Mailbox = { id: value.id, email: value.email, owned: value.owned === true };
  if (typeof value.linkedUserId === "string") mailbox.linkedUserId = value.linkedUserId;
  return mailbox;
}

function readMessage(value: unknown): MailMessage | null {
  if (!isObject(value) || typeof value.id !== "string" || typeof value.accountId !== "string") return null;
  const text = (key: string) => (typeof value[key] === "string" ? (value[key] as string) : "");
  return {
    id: value.id,
    accountId: value.accountId,
    threadId: text("threadId"),
    subject: text("subject"),
    from: text("from"),
    snippet: text("snippet"),
    receivedAt: typeof value.receivedAt === "number" ? value.receivedAt : 0,
  };
}

function present<T>(value: T | null): value is T {
  return value !== null;
}

/** A summary as the core answers it; null for anything else. */
export function readSnapshot(value: unknown): MailSnapshot | null {
  if (!isObject(value) || !Array.isArray(value.mailboxes) || !Array.isArray(value.messages)) return null;
  const snapshot: MailSnapshot = {
    checkedAt: typeof value.checkedAt === "number" ? value.checkedAt : 0,
    mailboxes: value.mailboxes.map(readMailbox).filter(present),
    messages: value.messages.map(readMessage).filter(present),
  };
  const settings = value.mailboxSettings;
  if (isObject(settings) && typeof settings.workspaceId === "string") {
    const reconnect = Array.isArray(settings.reconnect) ? settings.reconnect.map(readMailbox).filter(present) : [];
    snapshot.mailboxSettings = { workspaceId: settings.workspaceId, reconnect };
  }
  return snapshot;
}

/** The part of a cached summary the page may show, or null when it is a day old. */
export function usableCache(snapshot: MailSnapshot, now: number): MailSnapshot | null {
  if (!(now - snapshot.checkedAt < CACHE_FRESH_MS)) return null;
  const mailboxes = snapshot.mailboxes.filter((mailbox) => mailbox.owned);
  const ids = new Set(mailboxes.map((mailbox) => mailbox.id));
  return { checkedAt: snapshot.checkedAt, mailboxes, messages: snapshot.messages.filter((message) => ids.has(message.accountId)) };
}

interface Term {
  field: "from" | "subject" | "any";
  text: string;
}

/** Words and quoted phrases of the lowercased query; from: and subject: narrow a term. */
export function queryTerms(query: string): Term[] {
  const terms: Term[] = [];
  const pattern = /(from:|subject:)?("([^"]*)"?|\S+)/g;
  for (const match of query.toLowerCase().matchAll(pattern)) {
    const field = match[1] === "from:" ? "from" : match[1] === "subject:" ? "subject" : "any";
    const text = (match[3] ?? match[2] ?? "").replaceAll('"', "");
    if (text !== "") terms.push({ field, text });
  }
  return terms;
}

export function filterMessages(messages: MailMessage[], query: string): MailMessage[] {
  const terms = queryTerms(query);
  if (terms.length === 0) return messages;
  return messages.filter((message) => {
    const from = message.from.toLowerCase();
    const subject = message.subject.toLowerCase();
    const all = [from, subject, message.snippet.toLowerCase()].join("\n");
    return terms.every((term) => (term.field === "from" ? from : term.field === "subject" ? subject : all).includes(term.text));
  });
}

/** The conversation in Gmail, signed in as the mailbox's address. */
export function gmailThreadUrl(email: string, threadId: string): string {
  const url = new URL("https://mail.google.com/mail/");
  url.searchParams.set("authuser", email);
  url.hash = `all/${encodeURIComponent(threadId)}`;
  return url.toString();
}

/** Short month and day, as "Mar 4". */
export function shortDate(epochMs: number): string {
  const date = new Date(epochMs);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleDateString("en-US", { month: "short", day: "numeric" });
}
