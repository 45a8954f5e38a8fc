// The Arena round on screen: starting it from a question, following its
// stream, keeping it fresh from the service, deciding it, and restoring it
// when its conversation opens. Every start, clear and restore raises the
// round generation; answers of an older generation are dropped.

import { useCallback, useEffect, useRef, useState } from "react";
import { Channel } from "../../desktop";
import { call } from "../../launcher/commands";
import { errorText, listen, type Unlisten } from "../../launcher/core";
import { applyArenaEvent, isResolved, newRound, readRound, sideRunning } from "./roundState";
import type { ArenaDecision, ArenaEvent, ArenaRound } from "./types";

export const ARENA_REFRESH_MS = 3000;

export interface ArenaStartInput {
  requestId: string;
  conversationId?: string;
  accountId: string;
  model?: string;
  prompt: string;
  imageIds: string[];
  appContext?: string;
  skill?: { name: string; instructions: string };
}

export interface ArenaRoundHandlers {
  onStarted: (conversationId: string) => void;
  onResolved: (round: ArenaRound) => void;
  report: (text: string) => void;
}

export interface ArenaRoundControl {
  round: ArenaRound | null;
  streaming: boolean;
  changing: boolean;
  /** Answers "rejected" when the stream failed before the comparison started. */
  start: (input: ArenaStartInput) => Promise<"started" | "rejected" | "ignored">;
  clear: () => void;
  restore: (arenaId: string | null | undefined, conversationId: string) => void;
  decide: (action: ArenaDecision) => Promise<void>;
}

export function useArenaRound(enabled: boolean, handlers: ArenaRoundHandlers): ArenaRoundControl {
  const [round, setRoundState] = useState<ArenaRound | null>(null);
  const [streaming, setStreamingState] = useState(false);
  const [changing, setChanging] = useState(false);
  const roundRef = useRef<ArenaRound | null>(null);
  const generation = useRef(0);
  const streamingRef = useRef(false);
  const deciding = useRef<{ conversationId: string } | null>(null);
  const refreshing = useRef(false);
  const mounted = useRef(true);
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;

  const setRound = useCallback((next: ArenaRound | null) => {
    roundRef.current = next;
    setRoundState(next);
  }, []);
  const setStreaming = useCallback((value: boolean) => {
    streamingRef.current = value;
    setStreamingState(value);
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const clear = useCallback(() => {
    generation.current += 1;
    setRound(null);
  }, [setRound]);

  /** A resolved answer ends the round; any other replaces it. */
  const settle = useCallback(
    (answer: ArenaRound) => {
      if (isResolved(answer)) {
        clear();
        handlersRef.current.onResolved(answer);
      } else {
        setRound(answer);
      }
    },
    [clear, setRound],
  );

  const start = useCallback(
    async (input: ArenaStartInput): Promise<"started" | "rejected" | "ignored"> => {
      if (roundRef.current) return "ignored";
      clear();
      const ticket = generation.current;
      setRound(newRound(input));
      setStreaming(true);
      let started = false;
      const channel = new Channel<ArenaEvent>((event) => {
        if (ticket !== generation.current || !roundRef.current || !event || typeof event !== "object") return;
        setRound(applyArenaEvent(roundRef.current, event));
        if (event.type === "start") {
          started = true;
          if (typeof event.conversationId === "string") handlersRef.current.onStarted(event.conversationId);
        }
      });
      try {
        await call("utility_arena_stream", { input, onEvent: channel as Channel<never> });
        // The events name no models: the service's own record of the round does.
        if (ticket === generation.current) {
          setStreaming(false);
          void refreshRef.current(true);
        }
        return "started";
      } catch (failure) {
        if (ticket !== generation.current) return "started";
        const message = errorText(failure);
        try {
          const recovered = readRound(await call("utility_arena_action", { id: input.requestId, input: { action: "recover" } }));
          if (ticket !== generation.current) return "started";
          if (!recovered) throw "The Arena could not be read.";
          if (recovered.cancelled) {
            clear();
            if (recovered.queuedFollowup) handlersRef.current.onResolved(recovered);
            handlersRef.current.report(message);
            return "rejected";
          }
          if (recovered.chosen) {
            clear();
            handlersRef.current.onResolved(recovered);
            return "started";
          }
          setRound(recovered);
          handlersRef.current.onStarted(recovered.conversationId);
          return "started";
        } catch {
          if (ticket !== generation.current) return "started";
          if (!started) clear();
          handlersRef.current.report(message);
          return started ? "started" : "rejected";
        }
      } finally {
        if (ticket === generation.current || !roundRef.current) setStreaming(false);
      }
    },
    [clear, setRound, setStreaming],
  );

  const refreshRef = useRef<(forced: boolean) => Promise<void>>(async () => {});
  const refresh = useCallback(
    async (forced: boolean) => {
      const current = roundRef.current;
      if (!current?.arenaId || !mounted.current || refreshing.current || deciding.current) return;
      if (!forced && (streamingRef.current || document.hidden)) return;
      const ticket = generation.current;
      refreshing.current = true;
      try {
        const answer = readRound(await call("utility_arena_action", { id: current.arenaId, input: { action: "get" } }));
        if (ticket !== generation.current || deciding.current || !answer) return;
        settle(answer);
      } catch (failure) {
        if (ticket === generation.current) handlersRef.current.report(errorText(failure));
      } finally {
        refreshing.current = false;
      }
    },
    [settle],
  );

  const decide = useCallback(
    async (action: ArenaDecision) => {
      const current = roundRef.current;
      if (deciding.current || !current?.arenaId) return;
      const ticket = generation.current;
      deciding.current = { conversationId: current.conversationId };
      setChanging(true);
      try {
        const answer = readRound(await call("utility_arena_action", { id: current.arenaId, input: action }));
        if (ticket === generation.current && answer) settle(answer);
      } catch (failure) {
        if (ticket !== generation.current) return;
        handlersRef.current.report(errorText(failure));
        try {
          const answer = readRound(await call("utility_arena_action", { id: current.arenaId, input: { action: "get" } }));
          if (ticket === generation.current && answer) settle(answer);
        } catch {
          // The failure above is already reported.
        }
      } finally {
        deciding.current = null;
        setChanging(false);
      }
    },
    [settle],
  );

  const restore = useCallback(
    (arenaId: string | null | undefined, conversationId: string) => {
      if (!arenaId) {
        if (deciding.current && deciding.current.conversationId === conversationId) return;
        clear();
        return;
      }
      if (roundRef.current?.arenaId === arenaId) return;
      clear();
      const ticket = generation.current;
      void call("utility_arena_action", { id: arenaId, input: { action: "get" } })
        .then((answer) => {
          const read = readRound(answer);
          if (ticket !== generation.current || !read) return;
          if (isResolved(read)) handlersRef.current.onResolved(read);
          else setRound(read);
        })
        .catch((failure: unknown) => {
          if (ticket === generation.current) handlersRef.current.report(errorText(failure));
        });
    },
    [clear, setRound],
  );

  refreshRef.current = refresh;

  // Fresh while a side runs or the verdict is pending, and whenever the window comes forward.
  const waiting = round !== null && round.arenaId !== "" && (sideRunning(round) || round.judgment?.status === "pending");
  useEffect(() => {
    if (!enabled || !waiting) return;
    const timer = window.setInterval(() => void refresh(false), ARENA_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [enabled, refresh, waiting]);
  useEffect(() => {
    if (!enabled) return;
    const focused = () => void refresh(false);
    window.addEventListener("focus", focused);
    return () => window.removeEventListener("focus", focused);
  }, [enabled, refresh]);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const stop: Promise<Unlisten | null> = listen<{ arenaId?: string }>("utility-arena-resolved", (event) => {
      if (live && event.payload?.arenaId && event.payload.arenaId === roundRef.current?.arenaId) void refresh(true);
    }).catch(() => null);
    return () => {
      live = false;
      void stop.then((unlisten) => unlisten?.().catch(() => undefined));
    };
  }, [enabled, refresh]);

  return { round, streaming, changing, start, clear, restore, decide };
}
