import { act, fireEvent, render, screen } from "@testing-library/react";
import { renderMermaidSVG } from "beautiful-mermaid";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Diagram, LAYOUT_LIMIT_MS } from "./Diagram";

// A worker that answers the way the drawing worker does, or never.
class FakeWorker {
  static started: FakeWorker[] = [];
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  terminated = false;
  constructor(private readonly answer: "draw" | "never") {
    FakeWorker.started.push(this);
  }
  postMessage(source: string) {
    if (this.answer === "never") return;
    queueMicrotask(() => this.onmessage?.({ data: { svg: renderMermaidSVG(source, { bg: "#241f2a", fg: "#eee9f2" }) } } as MessageEvent));
  }
  terminate() {
    this.terminated = true;
  }
}

let answer: "draw" | "never" = "draw";
vi.mock("./startDiagramWorker", () => ({ startDiagramWorker: () => new FakeWorker(answer) }));

afterEach(() => {
  FakeWorker.started = [];
  answer = "draw";
  vi.useRealTimers();
});

describe("Diagram", () => {
  it("refuses a flowchart with a click statement without starting the worker", () => {
    render(<Diagram source={"graph TD\nA-->B\nclick A call()"} />);
    expect(screen.getByText("Use a bounded flowchart or sequence diagram with plain labels and arrows.")).toBeInTheDocument();
    expect(FakeWorker.started).toHaveLength(0);
  });

  it("draws a two-node graph and walks its one connection", async () => {
    render(<Diagram source={"graph LR\nA[Start] --> B[End]"} />);
    expect(screen.getByText("Drawing diagram…")).toBeInTheDocument();
    const picture = await screen.findByAltText("Mermaid flowchart");
    expect(picture.getAttribute("src")).toMatch(/^data:image\/svg\+xml/);
    expect(FakeWorker.started[0]?.terminated).toBe(true);
    expect(screen.getByText("Flowchart")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Explore connections" }));
    expect(screen.getByText("1/1 · Start → End")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Previous connection" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Next connection" })).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Show all" }));
    expect(screen.getByRole("button", { name: "Explore connections" })).toBeInTheDocument();
  });

  it("zooms in steps of a quarter between 50 % and 300 %", async () => {
    render(<Diagram source={"sequenceDiagram\nAlice->>Bob: Hi"} />);
    await screen.findByAltText("Mermaid sequence diagram");
    const zoomOut = screen.getByRole("button", { name: "Zoom out" });
    fireEvent.click(zoomOut);
    fireEvent.click(zoomOut);
    expect(screen.getByRole("button", { name: "Reset zoom" })).toHaveTextContent("50%");
    expect(zoomOut).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Reset zoom" }));
    for (let step = 0; step < 8; step += 1) fireEvent.click(screen.getByRole("button", { name: "Zoom in" }));
    expect(screen.getByRole("button", { name: "Reset zoom" })).toHaveTextContent("300%");
    expect(screen.getByRole("button", { name: "Zoom in" })).toBeDisabled();
  });

  it("stops a worker that never answers after six seconds", () => {
    vi.useFakeTimers();
    answer = "never";
    render(<Diagram source={"graph TD\nA-->B"} />);
    act(() => void vi.advanceTimersByTime(LAYOUT_LIMIT_MS));
    expect(screen.getByText("Diagram layout took too long.")).toBeInTheDocument();
    expect(FakeWorker.started[0]?.terminated).toBe(true);
  });
});
