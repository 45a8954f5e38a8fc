import { describe, expect, it } from "vitest";
import { filterMessages, gmailThreadUrl, readMailError, usableCache, type MailMessage, type MailSnapshot } from "./mailSnapshot";

const message = (id: string, from: string, subject: string, snippet: string, accountId = "a"): MailMessage => ({
  id,
  accountId,
  threadId: `t-${id}`,
  from,
  subject,
  snippet,
  receivedAt: 0,
});

const messages = [
  message("1", "Ann Lee <ann@example.com>", "Invoice March", "Please pay"),
  message("2", "Bo", "Lunch", "the invoice is attached"),
  message("3", "Cy", "Quarterly plan", "draft of the big plan"),
];

describe("the local filter", () => {
  it.each([
    ["", ["1", "2", "3"]],
    ["invoice", ["1", "2"]],
    ["subject:invoice", ["1"]],
    ["from:ann", ["1"]],
    ['from:"ann lee"', ["1"]],
    ['"big plan"', ["3"]],
    ['"plan big"', []],
    ["INVOICE pay", ["1"]],
  ])("%j keeps %j", (query, ids) => expect(filterMessages(messages, query).map((m) => m.id)).toEqual(ids));
});

describe("the cached summary", () => {
  const snapshot: MailSnapshot = {
    checkedAt: 1_000,
    mailboxes: [
      { id: "a", email: "a@example.com", owned: true },
      { id: "b", email: "b@example.com", owned: false },
    ],
    messages: [message("1", "x", "y", "z", "a"), message("2", "x", "y", "z", "b")],
    mailboxSettings: { workspaceId: "w", reconnect: [] },
  };

  it("keeps owned mailboxes and their messages, without settings", () => {
    const usable = usableCache(snapshot, 2_000)!;
    expect(usable.mailboxes.map((m) => m.id)).toEqual(["a"]);
    expect(usable.messages.map((m) => m.id)).toEqual(["1"]);
    expect(usable.mailboxSettings).toBeUndefined();
  });

  it("counts for less than one day", () => {
    expect(usableCache(snapshot, 1_000 + 86_400_000 - 1)).not.toBeNull();
    expect(usableCache(snapshot, 1_000 + 86_400_000)).toBeNull();
  });
});

it("reads errors that are not {kind, message} as a failed refresh", () => {
  expect(readMailError({ kind: "locked", message: "Unlock" })).toEqual({ kind: "locked", message: "Unlock" });
  expect(readMailError("Network down")).toEqual({ kind: "unavailable", message: "Couldn’t refresh mail." });
  expect(readMailError({ kind: "weird", message: "x" })).toEqual({ kind: "unavailable", message: "Couldn’t refresh mail." });
});

it("opens a thread in Gmail as the mailbox's address", () => {
  expect(gmailThreadUrl("ann@example.com", "18c/1")).toBe("https://mail.google.com/mail/?authuser=ann%40example.com#all/18c%2F1");
});
