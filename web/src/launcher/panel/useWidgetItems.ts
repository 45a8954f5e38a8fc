// A widget's list: loaded when it shows, on window focus, when the page
// becomes visible and on the named core events; only the latest request's
// answer counts.

import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, listen, type Unlisten } from "../core";

export interface WidgetItems<T> {
  items: T[] | null;
  error: string;
  load: () => Promise<void>;
}

export function useWidgetItems<T>(active: boolean, request: () => Promise<unknown>, events: readonly string[] = []): WidgetItems<T> {
  const [items, setItems] = useState<T[] | null>(null);
  const [error, setError] = useState("");
  const ticket = useRef(0);
  const mounted = useRef(true);
  const ask = useRef(request);
  ask.current = request;

  const load = useCallback(async () => {
    const mine = ++ticket.current;
    try {
      const answer = await ask.current();
      if (!mounted.current || mine !== ticket.current) return;
      setItems(Array.isArray(answer) ? (answer as T[]) : []);
      setError("");
    } catch (failure) {
      if (mounted.current && mine === ticket.current) setError(errorText(failure));
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const eventKey = events.join(" ");
  useEffect(() => {
    if (!active) return;
    void load();
    let live = true;
    const reload = () => {
      if (live) void load();
    };
    const visible = () => {
      if (document.visibilityState === "visible") reload();
    };
    const subscriptions: Promise<Unlisten | null>[] = eventKey
      .split(" ")
      .filter(Boolean)
      .map((event) => listen(event, reload).catch(() => null));
    window.addEventListener("focus", reload);
    document.addEventListener("visibilitychange", visible);
    return () => {
      live = false;
      window.removeEventListener("focus", reload);
      document.removeEventListener("visibilitychange", visible);
      for (const subscription of subscriptions) void subscription.then((unlisten) => unlisten?.().catch(() => undefined));
    };
  }, [active, eventKey, load]);

  return { items, error, load };
}
