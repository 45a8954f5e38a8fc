import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeCore, resetFakeCore } from "../../../test/fakeCore";
import { Chart } from "./Chart";

vi.mock("../../../launcher/core", async () => (await import("../../../test/fakeCore")).fakeCoreModule());

const CHART = JSON.stringify({
  title: "Scores",
  description: "Two teams.",
  mark: "bar",
  data: { values: [{ team: "=A", score: 3 }, { team: "B", score: null }] },
  encoding: { x: { field: "team", type: "nominal", title: "Team" }, y: { field: "score", type: "quantitative" } },
});

beforeEach(resetFakeCore);

describe("Chart", () => {
  it("an invalid vega-lite block falls back with the reason and the source", () => {
    render(<Chart source='{"mark":"area"}' />);
    expect(screen.getByText("Chart unavailable")).toBeInTheDocument();
    expect(screen.getByText("Use inline data and supported bar, line, or point encodings.")).toBeInTheDocument();
  });

  it("an inferred json block that is not an accepted chart stays a code block", () => {
    const { container } = render(<Chart source='{"data":{"url":"x"}}' inferred />);
    expect(screen.queryByText("Chart unavailable")).toBeNull();
    expect(screen.getByRole("button", { name: "Copy code" })).toBeInTheDocument();
    expect(container.querySelector("code")?.textContent).toBe('{"data":{"url":"x"}}');
  });

  it("switches to a data table and copies the data as guarded CSV", async () => {
    fakeCore.state.handlers.set("utility_copy_text", () => null);
    render(<Chart source={CHART} />);
    expect(screen.getByText("Scores")).toBeInTheDocument();
    expect(screen.getByText("Two teams.")).toBeInTheDocument();
    expect(screen.getByText("Hover over a mark for its value.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Show data" }));
    const table = screen.getByRole("table", { name: "Scores" });
    expect([...table.querySelectorAll("th")].map((cell) => cell.textContent)).toEqual(["Team", "score"]);
    expect([...table.querySelectorAll("td")].map((cell) => cell.textContent)).toEqual(["=A", "3", "B", "—"]);
    fireEvent.click(screen.getByRole("button", { name: "Copy data as CSV" }));
    await screen.findByText("CSV copied.");
    expect(fakeCore.state.calls.at(-1)).toEqual({ command: "utility_copy_text", args: { input: { text: "Team,score\r\n'=A,3\r\nB," } } });
  });

  it("shows a failed copy with the reason", async () => {
    fakeCore.state.handlers.set("utility_copy_text", () => {
      throw "The clipboard is busy.";
    });
    render(<Chart source={CHART} />);
    fireEvent.click(screen.getByRole("button", { name: "Copy data as CSV" }));
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("Couldn’t copy CSV. The clipboard is busy."));
  });
});
