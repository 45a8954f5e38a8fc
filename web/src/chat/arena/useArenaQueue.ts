// Mirrors the core's queued follow-up of one Arena. The revision is one
// number for all Arenas and only grows, so the state with the higher
// revision wins whether it came as an answer or as an event.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../../launcher/commands";
import { errorText, listen, type Unlisten } from "../../launcher/core";
import type { ArenaQueueAction, ArenaQueueState } from "./types";

export interface ArenaQueue {
  text: string | null;
  changing: boolean;
  edit: (action: ArenaQueueAction) => Promise<boolean>;
}

function readState(arenaId: string, answer: unknown): ArenaQueueState | null {
  if (!answer || typeof answer !== "object") return null;
  const value = answer as { text?: unknown; revision?: unknown };
  if (typeof value.revision !== "number") return null;
  return { arenaId, text: typeof value.text === "string" ? value.text : null, revision: value.revision };
}

export function useArenaQueue(enabled: boolean, arenaId: string | null, report: (text: string) => void): ArenaQueue {
  const [state, setState] = useState<ArenaQueueState | null>(null);
  const [changing, setChanging] = useState(false);
  const changingRef = useRef(false);
  const current = useRef({ arenaId, report });
  current.current = { arenaId, report };

  const take = useCallback((next: ArenaQueueState | null) => {
    if (!next) return;
    setState((before) => (before && before.arenaId === next.arenaId && before.revision > next.revision ? before : next));
  }, []);

  useEffect(() => {
    if (!enabled || !arenaId) return;
    let live = true;
    const stop: Promise<Unlisten | null> = listen<{ arenaId?: string; text?: string | null; revision?: number }>("utility-arena-queue", (event) => {
      if (live && event.payload?.arenaId === arenaId) take(readState(arenaId, event.payload));
    })
      .then((unlisten) => {
        if (live) {
          call("utility_arena_queue", { id: arenaId, input: { action: "get" } })
            .then((answer) => {
              if (live) take(readState(arenaId, answer));
            })
            .catch((failure: unknown) => {
              if (live) current.current.report(errorText(failure));
            });
        }
        return unlisten;
      })
      .catch(() => null);
    return () => {
      live = false;
      void stop.then((unlisten) => unlisten?.().catch(() => undefined));
    };
  }, [arenaId, enabled, take]);

  const edit = useCallback(
    async (action: ArenaQueueAction) => {
      const id = current.current.arenaId;
      if (!id || changingRef.current) return false;
      changingRef.current = true;
      setChanging(true);
      try {
        const answer = await call("utility_arena_queue", { id, input: action });
        if (current.current.arenaId !== id) return false;
        take(readState(id, answer));
        return true;
      } catch (failure) {
        if (current.current.arenaId === id) current.current.report(errorText(failure));
        return false;
      } finally {
        changingRef.current = false;
        setChanging(false);
      }
    },
    [take],
  );

  const text = state && state.arenaId === arenaId ? state.text : null;
  return { text, changing, edit };
}
