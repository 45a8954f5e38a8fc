import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../launcher/core", async () => (await import("../test/fakeCore")).fakeCoreModule());

// The PDF library needs a real page; here the chat page's side of it is what counts.
const documents = vi.hoisted(() => ({
  preparePdf: vi.fn(),
  savePdf: vi.fn(),
  pdfChatContext: vi.fn(),
  saved: [] as { scope: string; requestId: string; id: string }[],
}));
vi.mock("./pdf/pdfDocuments", () => documents);

import { UtilityApp } from "../launcher/UtilityApp";
import { answerLauncherOnChat, callsOf, fakeCore as core, resetFakeCore } from "../test/fakeCore";

const { state } = core;
const ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const composer = () => screen.getByRole("textbox", { name: "Chat message" });
const lastInput = () => callsOf("utility_chat_stream").at(-1)!.args.input as Record<string, unknown>;

async function mount() {
  window.history.replaceState(null, "", "/index.html?surface=launcher");
  render(<UtilityApp mode="launcher" />);
  await waitFor(() => expect(callsOf("utility_accounts").length).toBeGreaterThan(0));
  await act(async () => {});
}

async function choosePdf() {
  const input = screen.getByLabelText("Attach PDF file") as HTMLInputElement;
  fireEvent.change(input, { target: { files: [new File(["%PDF"], "plan.pdf", { type: "application/pdf" })] } });
  await screen.findByText("plan.pdf · 3 pages · extracted text to workspace AI");
}

beforeEach(() => {
  resetFakeCore();
  answerLauncherOnChat([{ id: "acct", email: "ann@example.com", model: "fast", modelLabel: "Fast model", models: [{ id: "fast", label: "Fast model" }] }]);
  state.handlers.set("utility_chat_stream", () => new Promise(() => {}));
  documents.saved.length = 0;
  documents.preparePdf.mockResolvedValue({ id: ID, name: "plan.pdf", excerpt: "\nPage 1: Plan", pages: 3, bytes: new Uint8Array([1]) });
  documents.savePdf.mockImplementation(async (scope: string, requestId: string, pdf: { id: string }) => void documents.saved.push({ scope, requestId, id: pdf.id }));
  documents.pdfChatContext.mockImplementation(async (_scope: string, list: { id: string }[]) => list.map((item) => `context of ${item.id}`));
});

describe("PDF attachments in the chat page", () => {
  it("sends the PDF's line in the prompt, stores it under the request and sends its context", async () => {
    await mount();
    await choosePdf();
    fireEvent.keyDown(composer(), { key: "Enter" });
    await waitFor(() => expect(callsOf("utility_chat_stream")).toHaveLength(1));
    const input = lastInput();
    expect(input.prompt).toBe(`Read the attached PDF.\n\nAttached PDF [${ID}]: plan.pdf`);
    expect(input.appContext).toBe(`context of ${ID}`);
    expect(documents.saved).toEqual([{ scope: "workspace/acct", requestId: input.requestId, id: ID }]);
    expect(screen.queryByText(/plan\.pdf · 3 pages/)).toBeNull();
  });

  it("a PDF that cannot be saved stops the send with the fallback sentence", async () => {
    documents.savePdf.mockRejectedValue(new Error(""));
    await mount();
    await choosePdf();
    fireEvent.change(composer(), { target: { value: "Summarise" } });
    fireEvent.keyDown(composer(), { key: "Enter" });
    expect(await screen.findByText("Could not save the PDF on this Mac.")).toBeInTheDocument();
    expect(callsOf("utility_chat_stream")).toHaveLength(0);
  });

  it("a PDF that cannot be read shows the reason and attaches nothing; removing one clears it", async () => {
    documents.preparePdf.mockRejectedValueOnce(new Error("Choose a PDF smaller than 20 MiB."));
    await mount();
    const input = screen.getByLabelText("Attach PDF file") as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File([""], "empty.pdf")] } });
    expect(await screen.findByText("Choose a PDF smaller than 20 MiB.")).toBeInTheDocument();
    await choosePdf();
    fireEvent.click(screen.getByRole("button", { name: "Remove PDF" }));
    expect(screen.queryByText(/plan\.pdf · 3 pages/)).toBeNull();
  });

  it("a citation of a PDF this chat does not have shows the error instead of the reader", async () => {
    state.handlers.set("utility_chat_stream", (args) => {
      const channel = (args as { onEvent: { onmessage?: (event: unknown) => void } }).onEvent;
      channel.onmessage?.({ type: "delta", text: `See [p. 2](#kova-pdf-${ID}-p2).` });
      channel.onmessage?.({ type: "done", conversationId: "c1" });
      return null;
    });
    await mount();
    fireEvent.change(composer(), { target: { value: "Where?" } });
    fireEvent.keyDown(composer(), { key: "Enter" });
    fireEvent.click(await screen.findByText("p. 2"));
    expect(await screen.findByText("This citation is not attached to this chat.")).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "PDF citation" })).toBeNull();
  });
});

describe("a PDF sent in Arena mode", () => {
  it("is stored and its context goes to the Arena; a refused Arena gives the message back with its PDF", async () => {
    answerLauncherOnChat([{ id: "acct", email: "ann@example.com", model: "fast", modelLabel: "Fast model", arenaEnabled: true, models: [{ id: "fast", label: "Fast model" }, { id: "deep", label: "Deep model" }] }]);
    state.handlers.set("utility_arena_stream", () => Promise.reject("Arena is busy"));
    state.handlers.set("utility_arena_action", () => Promise.reject("Not found"));
    await mount();
    fireEvent.click(await screen.findByRole("button", { name: "Choose workspace model, Fast model" }));
    fireEvent.click(within(screen.getByRole("dialog", { name: "Workspace model" })).getByRole("button", { name: "Arena" }));
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    await act(async () => {});
    await choosePdf();
    fireEvent.change(composer(), { target: { value: "Compare the plans" } });
    fireEvent.keyDown(composer(), { key: "Enter" });
    await waitFor(() => expect(callsOf("utility_arena_stream")).toHaveLength(1));
    const input = callsOf("utility_arena_stream")[0]!.args.input as Record<string, unknown>;
    expect(input.prompt).toBe(`Compare the plans\n\nAttached PDF [${ID}]: plan.pdf`);
    expect(input.appContext).toBe(`context of ${ID}`);
    expect(documents.saved).toEqual([{ scope: "workspace/acct", requestId: input.requestId, id: ID }]);
    expect(await screen.findByRole("alert")).toHaveTextContent("Arena is busy");
    expect(composer()).toHaveValue("Compare the plans");
    expect(screen.getByText("plan.pdf · 3 pages · extracted text to workspace AI")).toBeInTheDocument();
  });
});
