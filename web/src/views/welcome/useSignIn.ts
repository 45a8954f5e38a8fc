import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke, isDesktop } from "./core";

interface LoginPrompt {
  code: string;
  canReturn: boolean;
}

export const EXPIRED_APPROVAL = "The browser approval expired. Use your six-digit code.";
const POLL_GAP_MS = 100;

export interface SignIn {
  code: string;
  codeMode: boolean;
  busy: boolean;
  opening: boolean;
  openedOnce: boolean;
  error: string;
  start: () => void;
  open: (copyCode: boolean, useCode: boolean) => void;
  useCodeInstead: () => void;
  cancel: () => void;
  setError: (text: string) => void;
}

/**
 * One sign-in attempt at a time: the code from `begin_login`, Chrome opened
 * through `open_login`, `poll_login` until connected. Answers of an attempt
 * that is no longer the latest change nothing.
 */
export function useSignIn(onConnected: () => void): SignIn {
  const [code, setCode] = useState("");
  const [codeMode, setCodeMode] = useState(false);
  const [busy, setBusy] = useState(false);
  const [opening, setOpening] = useState(false);
  const [openedOnce, setOpenedOnce] = useState(false);
  const [error, setError] = useState("");
  const attempt = useRef(0);
  const pollTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const connected = useRef(onConnected);
  connected.current = onConnected;
  const currentCode = useRef("");

  const stopPolling = useCallback(() => {
    if (pollTimer.current) clearTimeout(pollTimer.current);
    pollTimer.current = null;
  }, []);

  useEffect(() => () => {
    attempt.current += 1;
    stopPolling();
  }, [stopPolling]);

  const poll = useCallback(
    (mine: number) => {
      invoke("poll_login").then(
        (answer) => {
          if (mine !== attempt.current) return;
          if (answer === "connected") {
            setBusy(false);
            setCode("");
            currentCode.current = "";
            setError("");
            connected.current();
            return;
          }
          if (answer === "useCode") {
            setCodeMode(true);
            setError(EXPIRED_APPROVAL);
          }
          pollTimer.current = setTimeout(() => poll(mine), POLL_GAP_MS);
        },
        (failure) => {
          if (mine !== attempt.current) return;
          setError(errorText(failure));
          setBusy(false);
          setCode("");
          currentCode.current = "";
        },
      );
    },
    [],
  );

  const openWith = useCallback((mine: number, theCode: string, copyCode: boolean, useCode: boolean) => {
    setOpening(true);
    setError("");
    invoke("open_login", { code: theCode, copyCode, useCode }).then(
      () => {
        if (mine === attempt.current) setOpenedOnce(true);
      },
      (failure) => {
        if (mine === attempt.current) setError(errorText(failure));
      },
    ).finally(() => {
      if (mine === attempt.current) setOpening(false);
    });
  }, []);

  const start = useCallback(() => {
    if (!isDesktop()) return;
    const mine = ++attempt.current;
    stopPolling();
    setBusy(true);
    setCodeMode(false);
    setOpenedOnce(false);
    setError("");
    invoke("begin_login").then(
      (answer) => {
        const prompt = answer as LoginPrompt;
        if (mine !== attempt.current) return;
        setCode(prompt.code);
        currentCode.current = prompt.code;
        if (!prompt.canReturn) setCodeMode(true);
        poll(mine);
        if (prompt.canReturn) openWith(mine, prompt.code, false, false);
      },
      (failure) => {
        if (mine !== attempt.current) return;
        setError(errorText(failure));
        setBusy(false);
      },
    );
  }, [poll, openWith, stopPolling]);

  const open = useCallback(
    (copyCode: boolean, useCode: boolean) => openWith(attempt.current, currentCode.current, copyCode, useCode),
    [openWith],
  );

  const useCodeInstead = useCallback(() => {
    setCodeMode(true);
    setError("");
  }, []);

  const cancel = useCallback(() => {
    attempt.current += 1;
    stopPolling();
    setBusy(false);
    setOpening(false);
    setOpenedOnce(false);
    setCode("");
    currentCode.current = "";
    setError("");
    invoke("cancel_login").catch((failure) => setError(errorText(failure)));
  }, [stopPolling]);

  return { code, codeMode, busy, opening, openedOnce, error, start, open, useCodeInstead, cancel, setError };
}
