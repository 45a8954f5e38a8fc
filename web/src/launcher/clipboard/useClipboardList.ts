// The clipboard page's list: loaded for the query and type on every change,
// on the core's change event, on window focus and when the launcher opens
// again. Only the latest request's answer is applied; a failure keeps the
// rows shown and marks the list failed.

import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../commands";
import { listen, type Unlisten } from "../core";
import type { PerformanceTracer } from "../perf/tracer";
import { readEntries, type ClipboardEntry, type ClipboardKind } from "./clipboardText";

export interface ClipboardList {
  rows: ClipboardEntry[];
  query: string;
  kind: ClipboardKind;
  failed: boolean;
  /** False until the first answer. */
  loaded: boolean;
}

export function useClipboardList(desktop: boolean, query: string, kind: ClipboardKind, tracer: PerformanceTracer) {
  const [list, setList] = useState<ClipboardList>({ rows: [], query, kind, failed: false, loaded: false });
  const ticket = useRef(0);
  const mounted = useRef(true);
  const wanted = useRef({ query, kind });
  wanted.current = { query, kind };

  const load = useCallback(async () => {
    if (!desktop) return;
    const mine = ++ticket.current;
    const { query: text, kind: type } = wanted.current;
    try {
      const answer = await tracer.run("clipboard_list", `${type}:${text}`, true, () =>
        call("utility_clipboard_list", { input: { query: text, kind: type, limit: 100 } }),
      );
      if (!mounted.current || mine !== ticket.current) return;
      setList({ rows: readEntries(answer), query: text, kind: type, failed: false, loaded: true });
    } catch {
      if (!mounted.current || mine !== ticket.current) return;
      setList((before) => ({ ...before, failed: true, loaded: true }));
    }
  }, [desktop, tracer]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Every keystroke and type change asks at once: no delay.
  useEffect(() => {
    void load();
  }, [load, query, kind]);

  useEffect(() => {
    if (!desktop) return;
    let live = true;
    const reload = () => {
      if (live) void load();
    };
    const subscriptions: Promise<Unlisten | null>[] = [
      listen("utility-clipboard-changed", reload).catch(() => null),
      listen("utility-open", reload).catch(() => null),
    ];
    window.addEventListener("focus", reload);
    return () => {
      live = false;
      window.removeEventListener("focus", reload);
      for (const subscription of subscriptions) void subscription.then((unlisten) => unlisten?.().catch(() => undefined));
    };
  }, [desktop, load]);

  return { list, load };
}
