// The root's own live sources: Caffeinate's state, the Slack channel index
// and the learning state. Each request carries a counter; answers of
// superseded requests are dropped.

import { useCallback, useEffect, useRef, useState } from "react";
import { call, isNotAvailable } from "../commands";
import { errorText, listen, type Unlisten } from "../core";
import type { CaffeinateState, LearningState, SlackChannels } from "../types";
import { refreshDelay, stateFromAnswer } from "./caffeinate";

function useSubscription(active: boolean, event: string, handler: () => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!active) return;
    let live = true;
    const subscription: Promise<Unlisten | null> = listen(event, () => {
      if (live) latest.current();
    }).catch(() => null);
    return () => {
      live = false;
      void subscription.then((unlisten) => unlisten?.().catch(() => undefined));
    };
  }, [active, event]);
}

function useWindowFocus(active: boolean, handler: () => void) {
  useEffect(() => {
    if (!active) return;
    window.addEventListener("focus", handler);
    return () => window.removeEventListener("focus", handler);
  }, [active, handler]);
}

/** Caffeinate as the core reports it; null when this program has no Caffeinate. */
export function useCaffeinate(active: boolean) {
  const [state, setState] = useState<CaffeinateState | null>({ known: false });
  const ticket = useRef(0);
  const refresh = useCallback(async () => {
    const mine = ++ticket.current;
    try {
      const answer = await call("launcher_caffeinate", { input: { action: "status" } });
      if (mine === ticket.current) setState(stateFromAnswer(answer));
    } catch (error) {
      if (mine === ticket.current) setState(isNotAvailable(error) ? null : { known: false });
    }
  }, []);
  useEffect(() => {
    if (active) void refresh();
  }, [active, refresh]);
  useWindowFocus(active, refresh);
  useSubscription(active, "utility-caffeinate-changed", refresh);
  const endsAt = state?.known && state.on ? state.endsAt : null;
  useEffect(() => {
    if (!active || endsAt === null) return;
    const timer = window.setTimeout(() => void refresh(), refreshDelay(endsAt, Date.now()));
    return () => window.clearTimeout(timer);
  }, [active, endsAt, refresh]);
  /** Takes the answer of a start or stop. */
  const accept = useCallback((answer: unknown) => {
    ticket.current += 1;
    setState(stateFromAnswer(answer));
  }, []);
  return { state, refresh, accept };
}

export function useSlackChannels(active: boolean) {
  const [index, setIndex] = useState<SlackChannels | null>(null);
  const [error, setError] = useState("");
  const ticket = useRef(0);
  const load = useCallback(async () => {
    const mine = ++ticket.current;
    try {
      const answer = (await call("launcher_slack_channels")) as SlackChannels;
      if (mine !== ticket.current) return;
      setIndex({ channels: Array.isArray(answer?.channels) ? answer.channels : [], unavailableWorkspaces: Number(answer?.unavailableWorkspaces) || 0 });
      setError("");
    } catch (failure) {
      if (mine === ticket.current) setError(typeof failure === "string" ? failure : String(failure));
    }
  }, []);
  useEffect(() => {
    if (active) void load();
  }, [active, load]);
  useWindowFocus(active, load);
  return { index, error, load };
}

const emptyLearning: LearningState = { items: [], undo: null };

function readLearning(answer: unknown): LearningState {
  if (!answer || typeof answer !== "object") return emptyLearning;
  const value = answer as Partial<LearningState>;
  return { items: Array.isArray(value.items) ? value.items : [], undo: value.undo ?? null };
}

export function useLearning(desktop: boolean) {
  const [learning, setLearning] = useState<LearningState>(emptyLearning);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const ticket = useRef(0);
  const load = useCallback(async () => {
    const mine = ++ticket.current;
    try {
      const answer = await call("launcher_learning");
      if (mine !== ticket.current) return;
      setLearning(readLearning(answer));
      setLoaded(true);
      setError("");
    } catch (failure) {
      // Without a learning state the root shows no feedback line; the
      // settings page shows the error with its retry.
      if (mine === ticket.current) setError(errorText(failure));
    }
  }, []);
  useEffect(() => {
    if (desktop) void load();
  }, [desktop, load]);
  useSubscription(desktop, "utility-open", load);
  useSubscription(desktop, "utility-learning-changed", load);
  /** One change at a time; its answer is the new state. */
  const apply = useCallback(async (request: () => Promise<unknown>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    const mine = ++ticket.current;
    try {
      const answer = await request();
      if (mine === ticket.current) {
        setLearning(readLearning(answer));
        setLoaded(true);
        setError("");
      }
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);
  /** A failed undo shows with the retry too, and still rejects for the caller's own error line. */
  const undo = useCallback(
    (token: string) =>
      apply(() => call("launcher_undo_learning", { input: { token } })).catch((failure: unknown) => {
        setError(errorText(failure));
        throw failure;
      }),
    [apply],
  );
  /** Forget or allow learning for a query; a failure shows with the retry. */
  const change = useCallback(
    (query: string, action: "forget" | "allow", revision: number) =>
      apply(() => call("launcher_change_learning", { input: { query, action, revision } })).catch((failure: unknown) => setError(errorText(failure))),
    [apply],
  );
  return { learning, loaded, error, busy, undo, change, load };
}
