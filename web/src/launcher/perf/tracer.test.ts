import { beforeEach, describe, expect, it } from "vitest";
import { PerformanceTracer, type Sample, type TracerHost } from "./tracer";

// A page with a hand-driven clock: frames and timers run when the test says.
class FakePage implements TracerHost {
  time = 1000;
  draw = 0.05;
  frames = new Map<number, (time: number) => void>();
  timers = new Map<number, { at: number; run: () => void }>();
  sent: Sample[] = [];
  viewport: (() => void) | null = null;
  mutations: (() => void) | null = null;
  element = document.createElement("main");
  #next = 1;

  now = () => this.time;
  random = () => this.draw;
  requestFrame = (callback: (time: number) => void) => {
    const id = this.#next++;
    this.frames.set(id, callback);
    return id;
  };
  cancelFrame = (id: number) => void this.frames.delete(id);
  setTimer = (run: () => void, ms: number) => {
    const id = this.#next++;
    this.timers.set(id, { at: this.time + ms, run });
    return id;
  };
  clearTimer = (id: number) => void this.timers.delete(id);
  main = () => this.element;
  watchViewport = (onChange: () => void) => {
    this.viewport = onChange;
    return () => (this.viewport = null);
  };
  observe = (_: HTMLElement, onChange: () => void) => {
    this.mutations = onChange;
    return () => (this.mutations = null);
  };
  send = (sample: Sample) => void this.sent.push(sample);

  /** Advances the clock by one frame of 16 ms and runs what is due. */
  frame(): void {
    this.advance(16);
    const due = [...this.frames.values()];
    this.frames.clear();
    for (const callback of due) callback(this.time);
  }
  advance(ms: number): void {
    this.time += ms;
    for (const [id, timer] of [...this.timers]) {
      if (timer.at <= this.time) {
        this.timers.delete(id);
        timer.run();
      }
    }
  }
  markers(markers: Record<string, string | undefined>): void {
    for (const [name, value] of Object.entries(markers)) {
      if (value === undefined) delete this.element.dataset[name];
      else this.element.dataset[name] = value;
    }
  }
}

let page: FakePage;
let tracer: PerformanceTracer;
beforeEach(() => {
  page = new FakePage();
  tracer = new PerformanceTracer(page, true);
});

describe("performance samples", () => {
  it("samples about one opening in ten, and only pages with a flow", () => {
    page.draw = 0.1;
    tracer.begin("launcher_root", false, 0);
    expect(tracer.tracing).toBeNull();
    page.draw = 0.05;
    tracer.begin(undefined, false, 0);
    expect(tracer.tracing).toBeNull();
    new PerformanceTracer(page, false).begin("launcher_root", false, 0);
    expect(page.sent).toEqual([]);
  });

  it("a page usable in its first frame gives shell_ms = usable_ms and settles 750 ms later", () => {
    page.markers({ perfFlow: "launcher_root", perfState: "ready", perfUsable: "ready" });
    tracer.begin("launcher_root", true, 40);
    page.frame();
    expect(page.sent).toHaveLength(0);
    page.advance(749);
    expect(page.sent).toHaveLength(0);
    page.frame();
    expect(page.sent).toEqual([
      {
        flow: "launcher_root",
        warm: true,
        outcome: "ready",
        elapsed_ms: 40 + 16 + 749 + 16,
        usable_ms: 56,
        shell_ms: 56,
        states: [{ state: "ready", t_ms: 56 }],
        shifts: [],
        requests: [],
      },
    ]);
  });

  it("an opening left before anything was usable is abandoned", () => {
    page.markers({ perfFlow: "clipboard", perfState: "empty", perfUsable: undefined });
    tracer.begin("clipboard", false, 0);
    page.frame();
    tracer.finish();
    expect(page.sent[0]).toMatchObject({ flow: "clipboard", outcome: "abandoned", shell_ms: 16, states: [{ state: "empty", t_ms: 16 }] });
    expect(page.sent[0]).not.toHaveProperty("usable_ms");
  });

  it("an error before the page was usable makes the outcome error", () => {
    page.markers({ perfFlow: "launcher_root", perfState: "loading" });
    tracer.begin("launcher_root", false, 0);
    page.frame();
    page.markers({ perfState: "error" });
    page.frame();
    page.advance(800);
    expect(page.sent[0]).toMatchObject({ outcome: "error", states: [{ state: "loading" }, { state: "error" }] });
  });

  it("records anchors that jump, but not scrolling", () => {
    const list = document.createElement("ul");
    list.dataset.perfAnchor = "";
    page.element.append(list);
    let top = 100;
    list.getBoundingClientRect = () => ({ left: 0, top, width: 200, height: 300 }) as DOMRect;
    page.markers({ perfFlow: "launcher_root", perfState: "loading" });
    tracer.begin("launcher_root", false, 0);
    page.frame();
    top = 104;
    page.frame();
    top = 160;
    page.frame();
    top = 400;
    page.viewport!();
    page.frame();
    tracer.finish();
    expect(page.sent[0]!.shifts).toEqual([{ t_ms: 48, distance: 56 }]);
  });

  it("stops asking for frames 100 ms after the last change once the first 750 ms are over", () => {
    page.markers({ perfFlow: "launcher_root", perfState: "loading" });
    tracer.begin("launcher_root", false, 0);
    for (let i = 0; i < 50; i++) page.frame();
    expect(page.frames.size).toBe(0);
    page.time += 1000;
    page.mutations!();
    expect(page.frames.size).toBe(1);
  });

  it("times counted requests: blocking until usable, repeats, overtaken and failed ones", async () => {
    page.markers({ perfFlow: "clipboard", perfState: "empty" });
    tracer.begin("clipboard", false, 0);
    let release!: () => void;
    const first = tracer.run("clipboard_list", "all:", true, () => new Promise<void>((resolve) => (release = resolve)));
    page.time += 5;
    await tracer.run("clipboard_list", "all:", true, async () => undefined);
    await tracer.run("launcher_apps", "", true, async () => undefined);
    await expect(tracer.run("launcher_settings", "", false, async () => Promise.reject(new Error("no")))).rejects.toThrow("no");
    await tracer.run("launcher_settings", "", false, async () => undefined);
    release();
    await first;
    tracer.finish();
    expect(page.sent[0]!.requests).toEqual([
      { operation: "clipboard_list", start_ms: 0, end_ms: 5, blocking: false, repeat: false },
      { operation: "clipboard_list", start_ms: 5, end_ms: 5, blocking: true, repeat: true },
      { operation: "launcher_settings", start_ms: 5, end_ms: 5, blocking: false, repeat: false },
      { operation: "launcher_settings", start_ms: 5, end_ms: 5, blocking: false, repeat: false },
    ]);
  });

  it("adopts a quicklinks list that was already loading when the trace began", async () => {
    let release!: () => void;
    const loading = tracer.run("quicklinks_list", "", true, () => new Promise<void>((resolve) => (release = resolve)));
    page.time += 30;
    page.markers({ perfFlow: "quicklinks", perfState: "loading" });
    tracer.begin("quicklinks", false, 10);
    page.time += 20;
    release();
    await loading;
    tracer.finish();
    expect(page.sent[0]!.requests).toEqual([{ operation: "quicklinks_list", start_ms: 0, end_ms: 30, blocking: true, repeat: false }]);
  });

  it("ends at the 60-second deadline", () => {
    page.markers({ perfFlow: "launcher_root", perfState: "loading" });
    tracer.begin("launcher_root", false, 59_000);
    page.advance(1000);
    expect(page.sent[0]).toMatchObject({ outcome: "abandoned", elapsed_ms: 60_000 });
  });
});
