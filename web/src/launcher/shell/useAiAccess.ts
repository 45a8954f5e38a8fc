// Checks whether workspace AI can be used: a session in memory (or one
// restored quietly), then the workspace accounts.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../commands";
import { errorText, readStored, writeStored } from "../core";
import { initialAiAccess, isExpired, readAccounts, type AiAccess, type AiState } from "./aiAccess";

export interface AiAccessOptions {
  desktop: boolean;
}

export function chatIsLocal(): boolean {
  return readStored("kova-ai-location") === "local";
}

export function useAiAccess({ desktop }: AiAccessOptions) {
  const [access, setAccess] = useState<AiAccess>(() => ({ ...initialAiAccess, selected: readStored("kova-ai-workspace") }));
  const request = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  /** Skipped while the chat answers on this Mac, unless a workspace conversation is asked for by address. */
  const check = useCallback(async (options: { evenWhenLocal?: boolean } = {}) => {
    if (!desktop || (chatIsLocal() && !options.evenWhenLocal)) return;
    const ticket = ++request.current;
    const current = () => mounted.current && ticket === request.current;
    const become = (state: AiState) => setAccess((before) => ({ ...before, state, accounts: [], error: "" }));
    try {
      const held = (await call("utility_session_status")) === true;
      if (!current()) return;
      if (!held) {
        // The keyring is read without any prompt, so only a saved session that
        // is really locked asks to be unlocked; with none saved the user is
        // offered to sign in.
        const status = String(await call("utility_restore_session"));
        if (!current()) return;
        if (status !== "ready") {
          become(status === "missing" ? "missing" : "locked");
          return;
        }
      }
      const accounts = readAccounts(await call("utility_accounts"));
      if (!current()) return;
      setAccess((before) => ({
        state: accounts.length > 0 ? "ready" : "empty",
        accounts,
        selected: accounts.some((account) => account.id === before.selected) ? before.selected : (accounts[0]?.id ?? null),
        error: "",
      }));
    } catch (error) {
      if (!current()) return;
      if (isExpired(error)) become("expired");
      else setAccess((before) => ({ ...before, state: "unavailable", accounts: [], error: errorText(error) }));
    }
  }, [desktop]);

  /** After the session changed: start over from checking. */
  const reset = useCallback(() => {
    request.current += 1;
    setAccess((before) => ({ ...before, state: "checking", accounts: [], error: "" }));
  }, []);

  /** Chooses the workspace AI answers from, and remembers it. */
  const select = useCallback((id: string) => {
    writeStored("kova-ai-workspace", id);
    setAccess((before) => ({ ...before, selected: id }));
  }, []);

  return { access, check, reset, select };
}
