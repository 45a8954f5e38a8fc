// Whether the launcher can reach workspace AI, and the header button that
// says what to do when it cannot.

import type { WorkspaceAccount } from "../../chat/types";

export type AiState = "checking" | "locked" | "missing" | "expired" | "unavailable" | "empty" | "ready";

/** A workspace account with the fields the chat reads (models, web search, Arena). */
export type Account = WorkspaceAccount;

export interface AiAccess {
  state: AiState;
  accounts: Account[];
  selected: string | null;
  error: string;
}

export const initialAiAccess: AiAccess = { state: "checking", accounts: [], selected: null, error: "" };

/** The header AI button's text for the state on a page. */
export function aiButtonLabel(state: AiState, page: string): string {
  switch (state) {
    case "checking":
      return "Opening AI…";
    case "locked":
      return page === "screenshot" ? "Unlock workspace ↗" : page === "chat" ? "Unlock AI ↗" : "Open AI";
    case "missing":
    case "expired":
      return "Sign in with Chrome ↗";
    case "unavailable":
      return "Retry connection";
    case "empty":
      return "Open workspace ↗";
    case "ready":
      return "Open AI";
  }
}

/** What pressing the AI button does. */
export type AiButtonAction = "check" | "connect" | "workspace" | "go-chat" | "guide";

export function aiButtonAction(state: AiState, page: string): AiButtonAction {
  if (state === "unavailable") return "check";
  if (state === "missing" || state === "expired") return "connect";
  if (state === "empty") return "workspace";
  if (page !== "chat" && page !== "screenshot") return "go-chat";
  return "guide";
}

/** Reads the accounts answer: a list of {id, email, …}; the other fields are kept. */
export function readAccounts(answer: unknown): Account[] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((item) =>
    item && typeof item === "object" && typeof item.id === "string" ? [{ ...item, id: item.id, email: typeof item.email === "string" ? item.email : item.id }] : [],
  );
}

export function isExpired(error: unknown): boolean {
  return Boolean(error && typeof error === "object" && (error as { expired?: unknown }).expired === true);
}
