// Measures about one launcher opening in ten: when the page first showed,
// when it became usable, how far visible parts jumped meanwhile, and which
// data requests held it up. Measuring never changes what the page shows.

import type { Page } from "../panes";

export type Flow = "launcher_root" | "clipboard" | "quicklinks";
export type Operation = "launcher_apps" | "launcher_commands" | "launcher_settings" | "quicklinks_list" | "folder_suggestions" | "clipboard_list";

export interface Transition {
  state: string;
  t_ms: number;
}
export interface Shift {
  t_ms: number;
  distance: number;
}
export interface TimedRequest {
  operation: Operation;
  start_ms: number;
  end_ms?: number;
  blocking: boolean;
  repeat: boolean;
}
export interface Sample {
  flow: Flow;
  warm: boolean;
  outcome: string;
  elapsed_ms: number;
  usable_ms?: number;
  shell_ms?: number;
  states: Transition[];
  shifts: Shift[];
  requests: TimedRequest[];
}

export const FLOW_OF_PAGE: Partial<Record<Page, Flow>> = { root: "launcher_root", clipboard: "clipboard", links: "quicklinks" };

const COUNTED: Record<Flow, readonly Operation[]> = {
  launcher_root: ["launcher_apps", "launcher_commands", "launcher_settings", "quicklinks_list", "folder_suggestions"],
  clipboard: ["clipboard_list", "launcher_settings"],
  quicklinks: ["quicklinks_list", "folder_suggestions", "launcher_settings"],
};

export const LIMIT_MS = 60_000;
const MAX_ENTRIES = 24;
const MIN_SHIFT = 8;
const MAX_SHIFT = 4_096;
const SETTLE_MS = 750;
const FIRST_FRAMES_MS = 750;
const AFTER_CHANGE_MS = 100;
const SAMPLE_RATE = 0.1;
const WATCHED_ATTRIBUTES = ["data-perf-flow", "data-perf-state", "data-perf-usable", "style", "class", "hidden"];

/** What the tracer needs from the page; tests pass their own clock and frames. */
export interface TracerHost {
  now(): number;
  random(): number;
  requestFrame(callback: (time: number) => void): number;
  cancelFrame(handle: number): void;
  setTimer(callback: () => void, ms: number): number;
  clearTimer(handle: number): void;
  /** The launcher's main element carrying the page markers. */
  main(): HTMLElement | null;
  /** Adds window resize and scroll listeners; returns their removal. */
  watchViewport(onChange: () => void): () => void;
  observe(target: HTMLElement, onChange: () => void): () => void;
  send(sample: Sample): void;
}

interface Trace {
  flow: Flow;
  warm: boolean;
  start: number;
  observeUntil: number;
  outcome?: string;
  usableMs?: number;
  shellMs?: number;
  settling: boolean;
  states: Transition[];
  shifts: Shift[];
  requests: TimedRequest[];
  seen: Map<Operation, Set<string>>;
  anchors: Map<Element, { x: number; y: number }>;
  frame: number | null;
  deadline: number;
  settleTimer: number | null;
  stopWatching: (() => void)[];
}

interface QuicklinksInFlight {
  key: string;
  startedAt: number;
  endedAt?: number;
  adopt(record: TimedRequest, start: number): void;
}

const clamp = (ms: number) => Math.min(LIMIT_MS, Math.max(0, Math.round(ms)));

export class PerformanceTracer {
  #host: TracerHost;
  #enabled: boolean;
  #trace: Trace | null = null;
  #quicklinks: QuicklinksInFlight | null = null;

  /** enabled: only the desktop launcher window samples. */
  constructor(host: TracerHost, enabled: boolean) {
    this.#host = host;
    this.#enabled = enabled;
  }

  get tracing(): Flow | null {
    return this.#trace?.flow ?? null;
  }

  begin(flow: Flow | undefined, warm: boolean, alreadyElapsed: number): void {
    this.finish();
    if (!flow || !this.#enabled || this.#host.random() >= SAMPLE_RATE) return;
    const host = this.#host;
    const now = host.now();
    const start = now - Math.min(Math.max(0, alreadyElapsed), LIMIT_MS);
    const trace: Trace = {
      flow,
      warm,
      start,
      observeUntil: start + FIRST_FRAMES_MS,
      settling: false,
      states: [],
      shifts: [],
      requests: [],
      seen: new Map(),
      anchors: new Map(),
      frame: null,
      deadline: host.setTimer(() => this.finish(), Math.max(0, start + LIMIT_MS - now)),
      settleTimer: null,
      stopWatching: [],
    };
    this.#trace = trace;
    const changed = (resetAnchors: boolean) => {
      if (this.#trace !== trace) return;
      if (resetAnchors) trace.anchors.clear();
      trace.observeUntil = Math.max(trace.observeUntil, host.now() + AFTER_CHANGE_MS);
      this.#askFrame(trace);
    };
    const main = host.main();
    if (main) trace.stopWatching.push(host.observe(main, () => changed(false)));
    trace.stopWatching.push(host.watchViewport(() => changed(true)));
    const inFlight = this.#quicklinks;
    if (inFlight && inFlight.endedAt === undefined && COUNTED[flow].includes("quicklinks_list")) {
      const record: TimedRequest = {
        operation: "quicklinks_list",
        start_ms: clamp(inFlight.startedAt - start),
        blocking: !warm,
        repeat: false,
      };
      trace.requests.push(record);
      this.#seenKeys(trace, "quicklinks_list").add(inFlight.key);
      inFlight.adopt(record, start);
    }
    this.#askFrame(trace);
  }

  finish(): void {
    const trace = this.#trace;
    if (!trace) return;
    this.#trace = null;
    const host = this.#host;
    if (trace.frame !== null) host.cancelFrame(trace.frame);
    host.clearTimer(trace.deadline);
    if (trace.settleTimer !== null) host.clearTimer(trace.settleTimer);
    for (const stop of trace.stopWatching) stop();
    const sample: Sample = {
      flow: trace.flow,
      warm: trace.warm,
      outcome: trace.outcome ?? "abandoned",
      elapsed_ms: clamp(host.now() - trace.start),
      states: trace.states,
      shifts: trace.shifts,
      requests: trace.requests,
    };
    if (trace.usableMs !== undefined) sample.usable_ms = trace.usableMs;
    if (trace.shellMs !== undefined) sample.shell_ms = trace.shellMs;
    host.send(sample);
  }

  /** Runs a data request, timing it when the running trace counts its operation. */
  async run<T>(operation: Operation, key: string, blocking: boolean, request: () => Promise<T>): Promise<T> {
    const host = this.#host;
    const trace = this.#trace && COUNTED[this.#trace.flow].includes(operation) ? this.#trace : null;
    let record: TimedRequest | null = null;
    let recordStart = 0;
    let recordTrace: Trace | null = null;
    if (trace && trace.requests.length < MAX_ENTRIES) {
      const seen = this.#seenKeys(trace, operation);
      const repeat = seen.has(key);
      if (repeat && (operation === "clipboard_list" || operation === "folder_suggestions")) {
        // The earlier unfinished one was overtaken by this one.
        for (const earlier of trace.requests) if (earlier.operation === operation && earlier.end_ms === undefined) earlier.blocking = false;
      }
      seen.add(key);
      record = { operation, start_ms: clamp(host.now() - trace.start), blocking: blocking && trace.usableMs === undefined, repeat };
      trace.requests.push(record);
      recordStart = trace.start;
      recordTrace = trace;
    }
    let inFlight: QuicklinksInFlight | null = null;
    if (operation === "quicklinks_list") {
      inFlight = {
        key,
        startedAt: host.now(),
        adopt: (adopted, start) => {
          record = adopted;
          recordStart = start;
          recordTrace = this.#trace;
        },
      };
      this.#quicklinks = inFlight;
    }
    const settle = (failed: boolean) => {
      if (inFlight) {
        inFlight.endedAt = host.now();
        if (this.#quicklinks === inFlight) this.#quicklinks = null;
      }
      if (record && recordTrace === this.#trace) {
        record.end_ms = clamp(host.now() - recordStart);
        if (failed && recordTrace) this.#seenKeys(recordTrace, operation).delete(key);
      }
    };
    try {
      const value = await request();
      settle(false);
      return value;
    } catch (error) {
      settle(true);
      throw error;
    }
  }

  invalidate(operation: Operation): void {
    this.#trace?.seen.delete(operation);
  }

  #seenKeys(trace: Trace, operation: Operation): Set<string> {
    let keys = trace.seen.get(operation);
    if (!keys) {
      keys = new Set();
      trace.seen.set(operation, keys);
    }
    return keys;
  }

  #askFrame(trace: Trace): void {
    if (trace.frame !== null || this.#trace !== trace) return;
    trace.frame = this.#host.requestFrame(() => {
      trace.frame = null;
      this.#onFrame(trace);
    });
  }

  #onFrame(trace: Trace): void {
    if (this.#trace !== trace) return;
    const host = this.#host;
    const now = host.now();
    const main = host.main();
    if (main && main.dataset.perfFlow === trace.flow) {
      const t = clamp(now - trace.start);
      trace.shellMs ??= t;
      const state = main.dataset.perfState;
      const last = trace.states[trace.states.length - 1];
      if (state && state !== last?.state && trace.states.length < MAX_ENTRIES) trace.states.push({ state, t_ms: t });
      this.#measureShift(trace, main, t);
      const usable = main.dataset.perfUsable;
      if (usable) {
        if (trace.usableMs === undefined) {
          trace.usableMs = t;
          for (const request of trace.requests) if (request.end_ms === undefined || request.start_ms >= t) request.blocking = false;
        }
        trace.outcome = usable;
      } else if (state === "error" && trace.usableMs === undefined) {
        trace.outcome = "error";
      }
      if (trace.outcome !== undefined && !trace.settling) {
        trace.settling = true;
        trace.settleTimer = host.setTimer(() => {
          if (this.#trace === trace) this.finish();
        }, SETTLE_MS);
      }
    }
    if (trace.settling || now < trace.observeUntil) this.#askFrame(trace);
  }

  #measureShift(trace: Trace, main: HTMLElement, t: number): void {
    const positions = new Map<Element, { x: number; y: number }>();
    let largest = 0;
    for (const anchor of main.querySelectorAll("[data-perf-anchor]")) {
      const box = anchor.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;
      const position = { x: box.left, y: box.top };
      positions.set(anchor, position);
      const before = trace.anchors.get(anchor);
      if (before) largest = Math.max(largest, Math.round(Math.hypot(position.x - before.x, position.y - before.y)));
    }
    trace.anchors = positions;
    if (largest >= MIN_SHIFT && trace.shifts.length < MAX_ENTRIES) trace.shifts.push({ t_ms: t, distance: Math.min(largest, MAX_SHIFT) });
  }
}

/** The page's own clock, frames, timers and observers. */
export function browserTracerHost(main: () => HTMLElement | null, send: (sample: Sample) => void): TracerHost {
  return {
    now: () => performance.now(),
    random: () => Math.random(),
    requestFrame: (callback) => window.requestAnimationFrame(callback),
    cancelFrame: (handle) => window.cancelAnimationFrame(handle),
    setTimer: (callback, ms) => window.setTimeout(callback, ms),
    clearTimer: (handle) => window.clearTimeout(handle),
    main,
    watchViewport(onChange) {
      window.addEventListener("resize", onChange);
      window.addEventListener("scroll", onChange, true);
      return () => {
        window.removeEventListener("resize", onChange);
        window.removeEventListener("scroll", onChange, true);
      };
    },
    observe(target, onChange) {
      const observer = new MutationObserver(onChange);
      observer.observe(target, { subtree: true, childList: true, attributes: true, attributeFilter: WATCHED_ATTRIBUTES });
      return () => observer.disconnect();
    },
    send,
  };
}
