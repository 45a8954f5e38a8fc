import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../launcher/core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { LocalServerPanel } from "./LocalServerPanel";
import { useLocalModelServer } from "./useLocalModelServer";
import { fakeCore as core, resetFakeCore } from "../../test/fakeCore";

const { state } = core;
const modelCalls = () => state.calls.filter((c) => c.command === "utility_local_models").map((c) => c.args.port);

/** Servers by port: a list of models, or the core's sentence for a port that does not answer. */
function serve(detected: number[], ports: Record<number, string[] | string>) {
  state.handlers.set("utility_local_servers", () => detected);
  state.handlers.set("utility_local_models", (args) => {
    const answer = ports[args.port as number];
    if (answer === undefined || typeof answer === "string")
      throw answer ?? `No model server responded on port ${String(args.port)}. Start your server, then refresh models.`;
    return answer;
  });
}

function Harness({ enabled = true, busy = false }: { enabled?: boolean; busy?: boolean }) {
  const server = useLocalModelServer(enabled);
  return (
    <>
      <LocalServerPanel server={server} busy={busy} onReveal={() => state.calls.push({ command: "reveal", args: {} })} />
      <span data-testid="chosen">{`${server.port}/${server.model ?? "-"}/${server.discovering ? "looking" : "ready"}`}</span>
    </>
  );
}

const chosen = () => screen.getByTestId("chosen").textContent;
const summary = () => document.querySelector(".utility-local-server summary")?.textContent;

beforeEach(() => resetFakeCore());

describe("local model server picker", () => {
  it("with nothing stored takes Ollama's first model and offers the model choice", async () => {
    serve([], { 11434: ["llama3.2:latest", "qwen3:8b"] });
    render(<Harness />);
    await waitFor(() => expect(chosen()).toBe("11434/llama3.2:latest/ready"));
    expect(summary()).toBe("Ollama · llama3.2:latest · 127.0.0.1:11434");
    expect(screen.getByRole("group", { name: "Model" })).toBeTruthy();
    fireEvent.click(screen.getByRole("combobox", { name: "Model" }));
    fireEvent.click(screen.getByRole("option", { name: "qwen3:8b" }));
    expect(chosen()).toBe("11434/qwen3:8b/ready");
    expect(state.stored.get("kova-local-model-11434")).toBe("qwen3:8b");
    expect(state.stored.get("kova-local-ai-port")).toBe("11434");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("scanning moves from a silent stored port to a detected server and remembers it", async () => {
    state.stored.set("kova-local-ai-port", "8080");
    state.stored.set("kova-local-model-1234", "b");
    serve([1234], { 1234: ["a", "b"] });
    render(<Harness />);
    await waitFor(() => expect(chosen()).toBe("1234/b/ready"));
    expect(modelCalls()).toEqual([8080, 1234]);
    expect(state.stored.get("kova-local-ai-port")).toBe("1234");
    expect(summary()).toBe("Burrow · b · 127.0.0.1:1234");
    const detected = screen.getByRole("group", { name: "Detected servers" });
    expect(Array.from(detected.querySelectorAll("button")).map((b) => b.textContent)).toEqual(["Ollama · 11434", "Burrow · 1234"]);
  });

  it("refuses ports outside 1 to 65535 without asking the core", async () => {
    serve([], { 11434: ["m"] });
    render(<Harness />);
    await waitFor(() => expect(chosen()).toBe("11434/m/ready"));
    const before = state.calls.length;
    for (const entered of ["0", "65536", ""]) {
      fireEvent.change(screen.getByRole("textbox", { name: "Local server port" }), { target: { value: entered } });
      // Pressed like a user does: the browser's own form validation runs first.
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Refresh models" })));
      expect(screen.getByRole("status").textContent).toBe("Enter a port from 1 to 65535.");
    }
    expect(state.calls.length).toBe(before);
  });

  it("a server without models leaves the note; another port is tried alone", async () => {
    state.stored.set("kova-local-ai-port", "5000");
    serve([], { 5000: [], 6000: ["x"] });
    render(<Harness />);
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("No local models found. Load a model in your server, then refresh."));
    expect(chosen()).toBe("5000/-/ready");
    expect(summary()).toBe("Local server · 127.0.0.1:5000");
    state.calls.length = 0;
    fireEvent.change(screen.getByRole("textbox", { name: "Local server port" }), { target: { value: "6000" } });
    await act(async () => fireEvent.submit(screen.getByRole("button", { name: "Refresh models" }).closest("form")!));
    await waitFor(() => expect(chosen()).toBe("6000/x/ready"));
    expect(modelCalls()).toEqual([6000]);
    expect(screen.queryByRole("group", { name: "Model" })).toBeNull();
  });

  it("shows the core's sentence when no candidate answers, and disables its controls while a reply runs", async () => {
    serve([], {});
    render(<Harness busy />);
    await waitFor(() =>
      expect(screen.getByRole("status").textContent).toBe("No model server responded on port 11434. Start your server, then refresh models."),
    );
    expect((screen.getByRole("button", { name: "Refresh models" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Show chat storage in Finder ↗" }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Show chat storage in Finder ↗" }));
    expect(state.calls.some((c) => c.command === "reveal")).toBe(true);
  });

  it("off, it asks nothing", async () => {
    serve([], { 11434: ["m"] });
    render(<Harness enabled={false} />);
    await act(async () => {});
    expect(state.calls).toEqual([]);
    expect(chosen()).toBe("11434/-/looking");
  });
});
