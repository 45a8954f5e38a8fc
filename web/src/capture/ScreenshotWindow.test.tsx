import { act, render, screen } from "@testing-library/react";
import { beforeEach, expect, it, vi } from "vitest";

const core = vi.hoisted(() => ({ current: null as unknown as ReturnType<typeof import("../views/settings/fakeCore").makeFakeCore> }));
vi.mock("./core", async () => {
  const { makeFakeCore } = await import("../views/settings/fakeCore");
  core.current = makeFakeCore();
  return { ...core.current, errorText: (await import("../desktop/errorText")).errorText };
});
// The editor's style sheets never finish loading here.
vi.mock("../desktop", async (original) => ({
  ...(await original<typeof import("../desktop")>()),
  loadModule: <T,>(importer: () => Promise<T>) => importer(),
}));
vi.mock("./CaptureEditor", () => ({
  CaptureEditor: ({ name, previous, next }: { name: string; previous?: string; next?: string }) => (
    <p>
      editing {name}, previous {previous ?? "none"}, next {next ?? "none"}
    </p>
  ),
}));

import { ScreenshotWindow } from "./ScreenshotWindow";
import { PREVIEW_STATUS, type CaptureStatus } from "./types";

const fake = () => core.current;
const settle = () => act(async () => {});
const status = (changes: Partial<CaptureStatus>): CaptureStatus => ({ ...PREVIEW_STATUS, screenRecordingAllowed: true, ...changes });
const recent = (name: string) => ({ name, createdAt: 1, available: true });

beforeEach(() => {
  fake().reset();
  fake().state.handlers.set("utility_settings", () => ({ shortcuts: {} }));
  fake().state.handlers.set("capture_recents", () => [recent("c.png"), recent("b.png"), recent("a.png")]);
});

it("edits the window's screenshot between its older and newer neighbours", async () => {
  fake().state.handlers.set("capture_status", () => status({ editingName: "b.png", editing: true }));
  render(<ScreenshotWindow />);
  await settle();
  await settle();
  expect(await screen.findByText("editing b.png, previous a.png, next c.png")).toBeInTheDocument();
});

it("offers a retry upload for a workspace destination without a location", async () => {
  fake().state.handlers.set("capture_status", () =>
    status({ retryEdit: true, latest: "b.png", destination: { kind: "workspace" }, error: "Upload failed." }),
  );
  render(<ScreenshotWindow />);
  await settle();
  expect(screen.getByRole("button", { name: "Retry upload & close" })).toBeInTheDocument();
  expect(screen.getByRole("alert")).toHaveTextContent("Upload failed.");
});

it("saves and dismisses the screenshot when the user closes the window", async () => {
  fake().state.handlers.set("capture_status", () => status({ editingName: "b.png", editing: true }));
  fake().state.handlers.set("capture_dismiss", () => null);
  render(<ScreenshotWindow />);
  await settle();
  await settle();
  await act(async () => fake().state.listeners.get("capture-editor-hide")?.forEach((listener) => listener()));
  expect(fake().state.calls.filter((call) => call.command === "capture_dismiss").map((call) => call.args)).toEqual([{ name: "b.png" }]);
});
