// One drawing worker for the page, loaded once and shared by every diagram:
// starting the layout library afresh for each drawing costs more than most
// layouts, and several diagrams at once would spend their time limits
// loading it side by side. The worker draws one diagram at a time; each
// diagram's limit counts its own layout only, from the moment the loaded
// worker takes it. A layout that runs over ends the worker, and the next
// diagram gets a fresh one.

import { startDiagramWorker } from "./startDiagramWorker";

export const LAYOUT_LIMIT_MS = 6_000;
export const TOO_SLOW = "Diagram layout took too long.";
export const NOT_LOADED = "Couldn’t load the diagram renderer.";
// Loading is not the layout's time, but a worker that never loads must not
// leave diagrams waiting for ever.
export const LOAD_LIMIT_MS = 60_000;

export type DrawnAnswer = { svg?: unknown; error?: unknown };
type Outcome = { answer: DrawnAnswer } | { failure: string };

interface Job {
  id: number;
  source: string;
  settle: (outcome: Outcome) => void;
}

class DiagramDrawer {
  private worker: Worker | null = null;
  private ready = false;
  private queue: Job[] = [];
  private current: Job | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private loadTimer: ReturnType<typeof setTimeout> | undefined;
  private nextId = 1;

  draw(source: string, settle: (outcome: Outcome) => void): () => void {
    const job: Job = { id: this.nextId++, source, settle };
    this.queue.push(job);
    this.pump();
    return () => this.cancel(job);
  }

  private cancel(job: Job) {
    this.queue = this.queue.filter((queued) => queued !== job);
    // A drawing nobody waits for finishes anyway; its answer is dropped.
    if (this.current === job) job.settle = () => {};
  }

  private pump() {
    if (this.current || this.queue.length === 0) return;
    if (!this.worker && !this.start()) return;
    if (!this.ready) return;
    const job = this.queue.shift()!;
    this.current = job;
    this.timer = setTimeout(() => this.overrun(job), LAYOUT_LIMIT_MS);
    this.worker!.postMessage({ id: job.id, source: job.source });
  }

  private start(): boolean {
    let worker: Worker;
    try {
      worker = startDiagramWorker();
    } catch {
      this.failAll(NOT_LOADED);
      return false;
    }
    this.worker = worker;
    this.ready = false;
    this.loadTimer = setTimeout(() => {
      if (this.worker !== worker || this.ready) return;
      this.stop();
      this.failAll(NOT_LOADED);
    }, LOAD_LIMIT_MS);
    worker.onmessage = (event: MessageEvent) => this.receive(worker, event.data);
    worker.onerror = () => {
      if (this.worker !== worker) return;
      this.stop();
      this.failAll(NOT_LOADED);
    };
    return true;
  }

  private receive(worker: Worker, data: unknown) {
    if (this.worker !== worker) return;
    const message = (data ?? {}) as { ready?: unknown; id?: unknown } & DrawnAnswer;
    if (message.ready === true) {
      clearTimeout(this.loadTimer);
      this.ready = true;
      this.pump();
      return;
    }
    const job = this.current;
    if (!job || message.id !== job.id) return;
    clearTimeout(this.timer);
    this.current = null;
    job.settle({ answer: { svg: message.svg, error: message.error } });
    this.pump();
  }

  private overrun(job: Job) {
    if (this.current !== job) return;
    this.current = null;
    this.stop();
    job.settle({ failure: TOO_SLOW });
    this.pump();
  }

  private stop() {
    clearTimeout(this.timer);
    clearTimeout(this.loadTimer);
    this.worker?.terminate();
    this.worker = null;
    this.ready = false;
    if (this.current) {
      const lost = this.current;
      this.current = null;
      lost.settle({ failure: NOT_LOADED });
    }
  }

  private failAll(reason: string) {
    const waiting = this.queue;
    this.queue = [];
    for (const job of waiting) job.settle({ failure: reason });
  }
}

let shared: DiagramDrawer | null = null;

// Draws `source` with the page's drawing worker; `settle` gets the worker's
// answer or a failure sentence. The answer is a function that withdraws the
// request.
export function drawDiagram(source: string, settle: (outcome: Outcome) => void): () => void {
  shared ??= new DiagramDrawer();
  return shared.draw(source, settle);
}

// For tests: forgets the shared worker.
export function resetDiagramDrawer() {
  shared = null;
}
