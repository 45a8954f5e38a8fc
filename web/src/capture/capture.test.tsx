import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const core = vi.hoisted(() => ({ current: null as unknown as ReturnType<typeof import("../views/settings/fakeCore").makeFakeCore> }));
vi.mock("./core", async () => {
  const { makeFakeCore } = await import("../views/settings/fakeCore");
  core.current = makeFakeCore();
  return { ...core.current, errorText: (await import("../desktop/errorText")).errorText };
});

import { fitView, proposeCrop } from "./cropRules";
import { DRAFT_DELAY_MS, readDraft, startDraftSaver } from "./draftStore";
import { pngSize } from "./pngSize";
import { matchesQuery, RecentScreenshots } from "./RecentScreenshots";
import { ScreenshotPane } from "./ScreenshotPane";
import { neighbours } from "./ScreenshotWindow";
import { PREVIEW_STATUS, type CaptureStatus, type ScreenshotRecent } from "./types";

const fake = () => core.current;
const callsOf = (command: string) => fake().state.calls.filter((call) => call.command === command);
const settle = () => act(async () => {});
const host = { back: vi.fn(), copyText: vi.fn(async () => null), openShortcuts: vi.fn(), openSettings: vi.fn() };
const status = (changes: Partial<CaptureStatus> = {}): CaptureStatus => ({ ...PREVIEW_STATUS, screenRecordingAllowed: true, ...changes });
const recent = (name: string, available = true): ScreenshotRecent => ({ name, createdAt: Date.UTC(2026, 0, 31, 9, 5, 7), available });

beforeEach(() => {
  fake().reset();
  vi.useRealTimers();
});

describe("ScreenshotPane", () => {
  function serve(current: CaptureStatus, items: ScreenshotRecent[] = []) {
    fake().state.handlers.set("capture_status", () => current);
    fake().state.handlers.set("capture_recents", () => items);
    fake().state.handlers.set("capture_thumbnail", () => "data:image/png;base64,AA==");
  }

  it("outside the shell shows the fixed status with the capture button disabled and no recents", async () => {
    fake().state.desktop = false;
    render(<ScreenshotPane host={host} />);
    await settle();
    expect(screen.getByRole("button", { name: "Capture area" })).toBeDisabled();
    expect(screen.getByText("~/Pictures/Kova Captures")).toBeInTheDocument();
    expect(screen.getByText("Your last 12 screenshots will appear here. Click one to open it in Draw.")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(fake().state.calls).toEqual([]);
  });

  it("the area hint says what the area selector does with a click, and promises no Space key", async () => {
    serve(status());
    render(<ScreenshotPane host={host} />);
    await settle();
    expect(screen.getByText("Drag to select an area, or click a window to capture it. Press Esc to cancel.")).toBeInTheDocument();
    expect(screen.queryByText(/Press Space/)).toBeNull();
  });

  it("starts the chosen mode and delay, and keeps Stop while recording even without access", async () => {
    serve(status());
    fake().state.handlers.set("capture_start", () => null);
    render(<ScreenshotPane host={host} />);
    await settle();
    fireEvent.click(screen.getByLabelText("Display"));
    fireEvent.click(screen.getByLabelText("5s"));
    fireEvent.click(screen.getByRole("button", { name: "Capture display" }));
    await settle();
    expect(callsOf("capture_start")[0]?.args).toEqual({ mode: "screen", delay: 5 });

    serve(status({ screenRecordingAllowed: false, stage: "recording" }));
    await act(async () => fake().state.listeners.get("capture-changed")?.forEach((listener) => listener()));
    expect(screen.getByRole("button", { name: "Stop and Save Recording" })).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent("Recording the main display…");
  });

  it.each([
    [{ location: "s3://bucket/key.png", canRetry: true }, "Copy S3 URI", null],
    [{ location: "https://kova.example/l/1", canRetry: true }, "Copy workspace link", null],
    [{ canRetry: true, error: "Upload failed." }, null, "Retry copy"],
    [{ canRetry: true }, null, null],
    [{ canRetry: true, destination: { kind: "workspace" as const } }, null, "Upload last capture"],
    [{ canRetry: true, destination: { kind: "s3" as const }, error: "No." }, null, "Retry upload"],
  ])("offers the last file's actions for %o", async (changes, copy, retry) => {
    serve(status({ latest: "shot.png", canAnnotate: true, ...changes }));
    render(<ScreenshotPane host={host} />);
    await settle();
    expect(screen.getByRole("button", { name: "Annotate in Draw" })).toBeInTheDocument();
    if (copy) expect(screen.getByRole("button", { name: copy })).toBeInTheDocument();
    for (const label of ["Retry copy", "Retry upload", "Upload last capture"])
      expect(screen.queryByRole("button", { name: label }) !== null).toBe(label === retry);
  });

  it("opens a recent screenshot in the editor and copies its text", async () => {
    serve(status(), [recent("b.png"), recent("a.png", false)]);
    fake().state.handlers.set("capture_edit", () => null);
    fake().state.handlers.set("capture_recognize_text", () => "  ");
    render(<ScreenshotPane host={host} />);
    await settle();
    expect(screen.getByText("File unavailable")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Copy Text from a.png" })).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Annotate b.png" }));
    await settle();
    expect(callsOf("capture_edit")[0]?.args).toEqual({ name: "b.png" });
    fireEvent.click(screen.getByRole("button", { name: "Copy Text from b.png" }));
    await settle();
    expect(screen.getByText("No text found in this screenshot.")).toBeInTheDocument();
    expect(callsOf("capture_thumbnail").map((call) => call.args.name)).toEqual(["b.png"]);
  });
});

describe("RecentScreenshots search", () => {
  const props = { error: "", loading: false, busy: false, open: vi.fn(), reopen: vi.fn(), copyText: vi.fn(async () => null) };

  it("matches every word in the name or the text, in any order", () => {
    const item = recent("Kova Screenshot 1.png");
    expect(matchesQuery(item, "Quarterly report ready", "ready kova")).toBe(true);
    expect(matchesQuery(item, "Quarterly report ready", "ready invoice")).toBe(false);
    expect(matchesQuery(recent("x.png", false), "ready", "ready")).toBe(false);
    expect(matchesQuery(recent("x.png", false), "ready", "x.png")).toBe(true);
  });

  it("reads text once per search, counts unreadable screenshots and retries them", async () => {
    let failures = 1;
    fake().state.handlers.set("capture_thumbnail", () => "data:image/png;base64,AA==");
    fake().state.handlers.set("capture_recognize_text", (args) => {
      if (args.name === "b.png" && failures-- > 0) throw "Could not read text in this screenshot.";
      return args.name === "a.png" ? "invoice total" : "holiday";
    });
    render(<RecentScreenshots {...props} items={[recent("a.png"), recent("b.png"), recent("c.png", false)]} />);
    const search = screen.getByRole("searchbox", { name: "Search recent screenshots" });
    fireEvent.change(search, { target: { value: "inv" } });
    await settle();
    fireEvent.change(search, { target: { value: "invoice" } });
    await settle();
    expect(callsOf("capture_recognize_text").map((call) => call.args.name)).toEqual(["a.png", "b.png"]);
    expect(screen.getByText(/1 screenshot could not be read\./)).toBeInTheDocument();
    expect(screen.getAllByRole("listitem")).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "Retry text search" }));
    await settle();
    expect(callsOf("capture_recognize_text")).toHaveLength(4);
    fireEvent.change(search, { target: { value: "nothing" } });
    await settle();
    expect(screen.getByText("No matching screenshots.")).toBeInTheDocument();
  });
});

describe("draft store", () => {
  it("sends one save for quick changes and chains a change made during a save", async () => {
    vi.useFakeTimers();
    let release: () => void = () => {};
    const saved: string[] = [];
    fake().state.handlers.set("capture_save_draft", (args) => {
      saved.push(args.draft as string);
      return new Promise<null>((resolve) => (release = () => resolve(null)));
    });
    fake().state.handlers.set("capture_draft", () => saved.at(-1) ?? null);
    let text = "one";
    const saver = startDraftSaver("a.png", () => text, () => undefined);
    saver.schedule();
    text = "two";
    saver.schedule();
    text = "three";
    saver.schedule();
    await vi.advanceTimersByTimeAsync(DRAFT_DELAY_MS);
    expect(saved).toEqual(["three"]);
    text = "four";
    const second = saver.flush();
    const reading = readDraft("a.png");
    await vi.advanceTimersByTimeAsync(0);
    expect(saved).toEqual(["three"]);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(saved).toEqual(["three", "four"]);
    release();
    await second;
    expect(await reading).toBe("four");
    await saver.flush();
    expect(saved).toHaveLength(2);
    saver.stop();
  });
});

describe("editor rules", () => {
  it("reads the PNG header and refuses anything else", () => {
    const header = new Uint8Array(24);
    header.set([0x89, 0x50, 0x4e, 0x47]);
    new DataView(header.buffer).setUint32(16, 640);
    new DataView(header.buffer).setUint32(20, 480);
    expect(pngSize(header.buffer)).toEqual({ width: 640, height: 480 });
    expect(() => pngSize(header.buffer.slice(0, 23))).toThrow();
    expect(() => pngSize(new Uint8Array(24).buffer)).toThrow();
  });

  it("rounds a proposed crop outwards and clamps it, so a second crop only shrinks", () => {
    const bounds = { x: 0, y: 0, width: 100, height: 80 };
    expect(proposeCrop({ x: 10.4, y: 70.2 }, { x: 20.1, y: 5.9 }, bounds)).toEqual({ x: 10, y: 5, width: 11, height: 66 });
    const first = { x: 10, y: 10, width: 30, height: 30 };
    expect(proposeCrop({ x: 0, y: 0 }, { x: 90, y: 20 }, first)).toEqual({ x: 10, y: 10, width: 30, height: 10 });
    expect(proposeCrop({ x: 50, y: 50 }, { x: 60, y: 60 }, first)).toBeNull();
  });

  it("fits a view without enlarging past 100 %", () => {
    const margins = { top: 92, right: 48, bottom: 64, left: 16 };
    expect(fitView({ x: 0, y: 0, width: 100, height: 50 }, { width: 960, height: 690 }, margins).zoom).toBe(1);
    const wide = fitView({ x: 0, y: 0, width: 3792, height: 1000 }, { width: 960, height: 690 }, margins);
    expect(wide.zoom).toBeCloseTo(896 / 3792);
    expect(wide.scrollX * wide.zoom).toBeCloseTo(16);
  });

  it("steps to the older screenshot as previous and the newer as next", () => {
    expect(neighbours(["c", "b", "a"], "c")).toEqual({ previous: "b", next: undefined });
    expect(neighbours(["c", "b", "a"], "b")).toEqual({ previous: "a", next: "c" });
    expect(neighbours(["c", "b", "a"], "z")).toEqual({});
  });
});
