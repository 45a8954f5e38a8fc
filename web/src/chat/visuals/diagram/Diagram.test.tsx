import { act, fireEvent, render, screen } from "@testing-library/react";
import { renderMermaidSVG } from "beautiful-mermaid";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Diagram, LAYOUT_LIMIT_MS } from "./Diagram";
import { resetDiagramDrawer } from "./diagramDrawer";

// A worker that answers the way the drawing worker does: it says when it has
// loaded, then answers each drawing at once, after `layoutMs`, or never.
class FakeWorker {
  static started: FakeWorker[] = [];
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  terminated = false;
  drawn = 0;
  constructor(private readonly answer: "draw" | "never", private readonly layoutMs: number) {
    FakeWorker.started.push(this);
    queueMicrotask(() => this.onmessage?.({ data: { ready: true } } as MessageEvent));
  }
  postMessage(request: { id: number; source: string }) {
    if (this.answer === "never") return;
    const reply = () => {
      if (this.terminated) return;
      this.drawn += 1;
      this.onmessage?.({ data: { id: request.id, svg: renderMermaidSVG(request.source, { bg: "#241f2a", fg: "#eee9f2" }) } } as MessageEvent);
    };
    if (this.layoutMs > 0) setTimeout(reply, this.layoutMs);
    else queueMicrotask(reply);
  }
  terminate() {
    this.terminated = true;
  }
}

let answer: "draw" | "never" = "draw";
let layoutMs = 0;
vi.mock("./startDiagramWorker", () => ({ startDiagramWorker: () => new FakeWorker(answer, layoutMs) }));

afterEach(() => {
  FakeWorker.started = [];
  answer = "draw";
  layoutMs = 0;
  resetDiagramDrawer();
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

  it("stops a worker that never answers six seconds after it took the drawing", async () => {
    vi.useFakeTimers();
    answer = "never";
    render(<Diagram source={"graph TD\nA-->B"} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(LAYOUT_LIMIT_MS)));
    expect(screen.getByText("Diagram layout took too long.")).toBeInTheDocument();
    expect(FakeWorker.started[0]?.terminated).toBe(true);
  });

  it("draws seven diagrams with one worker, each limit counting only its own layout", async () => {
    vi.useFakeTimers();
    layoutMs = LAYOUT_LIMIT_MS - 1_000;
    const sources = Array.from({ length: 7 }, (_, index) => `graph LR\nA${index}[Start] --> B${index}[End]`);
    render(
      <>
        {sources.map((source) => (
          <Diagram key={source} source={source} />
        ))}
      </>,
    );
    await act(async () => void (await vi.advanceTimersByTimeAsync(7 * layoutMs + 100)));
    expect(screen.getAllByAltText("Mermaid flowchart")).toHaveLength(7);
    expect(screen.queryByText("Diagram layout took too long.")).not.toBeInTheDocument();
    expect(FakeWorker.started).toHaveLength(1);
    expect(FakeWorker.started[0]?.drawn).toBe(7);
  });

  it("gives the next diagram a fresh worker after a layout that ran over", async () => {
    vi.useFakeTimers();
    answer = "never";
    render(<Diagram source={"graph TD\nA-->B"} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(LAYOUT_LIMIT_MS)));
    expect(screen.getByText("Diagram layout took too long.")).toBeInTheDocument();
    answer = "draw";
    render(<Diagram source={"graph LR\nC[One] --> D[Two]"} />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(10)));
    expect(screen.getByAltText("Mermaid flowchart")).toBeInTheDocument();
    expect(FakeWorker.started).toHaveLength(2);
  });
});
