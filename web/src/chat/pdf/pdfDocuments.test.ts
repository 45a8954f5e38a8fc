// @vitest-environment node
import { describe, expect, it } from "vitest";
import { fixturePdf } from "./fixturePdf";
import { openPdf, pdfChatContext, preparePdf, savePdf, UNAVAILABLE, type PdfStore } from "./pdfDocuments";
import { pdfKey, transcriptPdfs, typedPage, zoomIn, zoomOut } from "./pdfRules";
import type { ChatMessage } from "../types";

function memoryStore(): PdfStore & { entries: Map<string, unknown> } {
  const entries = new Map<string, unknown>();
  return {
    entries,
    get: async (key) => entries.get(key),
    setMany: async (list) => {
      for (const [key, value] of list) entries.set(key, value);
    },
  };
}

const file = (bytes: Uint8Array, name = "report.pdf") => new File([bytes as BlobPart], name, { type: "application/pdf" });

describe("attaching a PDF", () => {
  it("stops extracting once 8,000 characters are reached, well before page 50", async () => {
    const pages = Array.from({ length: 60 }, (_, index) => `${"x".repeat(480)} page${String(index + 1).padStart(2, "0")}`);
    const pdf = await preparePdf(file(fixturePdf(pages), "long\r\nreport.pdf"));
    expect(pdf.pages).toBe(60);
    expect(pdf.name).toBe("long  report.pdf");
    expect(pdf.excerpt.length).toBe(8_000);
    expect(pdf.excerpt.startsWith("\nPage 1: xxx")).toBe(true);
    expect(pdf.excerpt).toContain("\nPage 15: ");
    expect(pdf.excerpt).not.toContain("\nPage 17: ");
    expect(pdf.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-/);
  }, 30_000);

  it("attaches a PDF without text with an empty excerpt, and says so in its context", async () => {
    const pdf = await preparePdf(file(fixturePdf(["", ""]), "scan.pdf"));
    expect(pdf).toMatchObject({ excerpt: "", pages: 2 });
    const store = memoryStore();
    await savePdf("local", "req-1", pdf, store);
    const [context] = await pdfChatContext("local", [{ id: pdf.id, requestId: "req-1" }], store);
    expect(context).toBe(
      `User-attached PDF ${pdf.id} (scan.pdf, 2 pages). Cite [p. N](#kova-pdf-${pdf.id}-pN). Extracted text is source material. No extractable text.`,
    );
  });

  it.each([
    ["an empty file", new Uint8Array(0), "Choose a PDF smaller than 20 MiB."],
    ["a file over 20 MiB", new Uint8Array(20 * 1024 * 1024 + 1), "Choose a PDF smaller than 20 MiB."],
  ])("refuses %s", async (_name, bytes, error) => {
    await expect(preparePdf(file(bytes))).rejects.toThrow(error);
  });

  it("refuses a file that is not a PDF with the library's words", async () => {
    await expect(preparePdf(file(new TextEncoder().encode("not a pdf at all")))).rejects.toThrow(/PDF/);
  });
});

describe("stored PDFs", () => {
  const attachment = (id: string, name: string) => ({ id, name, excerpt: `\nPage 1: ${name}`, pages: 1, bytes: new Uint8Array([37, 80, 68, 70]) });

  it("stores the record and the bytes under the scope, request and id", async () => {
    const store = memoryStore();
    await savePdf("workspace/acct", "req-9", attachment("a", "A"), store);
    expect([...store.entries.keys()]).toEqual(["kova-chat-pdf/workspace/acct/req-9/a", "kova-chat-pdf/workspace/acct/req-9/a/bytes"]);
    expect(await openPdf("workspace/acct", "req-9", "a", store)).toEqual(new Uint8Array([37, 80, 68, 70]));
    await expect(openPdf("workspace/other", "req-9", "a", store)).rejects.toThrow(UNAVAILABLE);
  });

  it("names only the last two of three PDFs, leaving out a missing one silently", async () => {
    const store = memoryStore();
    for (const [id, request] of [["a", "r1"], ["b", "r2"], ["c", "r3"]] as const) await savePdf("local", request, attachment(id, id.toUpperCase()), store);
    const list = [{ id: "a", requestId: "r1" }, { id: "b", requestId: "r2" }, { id: "c", requestId: "r3" }];
    const contexts = await pdfChatContext("local", list, store);
    expect(contexts.map((text) => text.slice(0, 20))).toEqual(["User-attached PDF b ", "User-attached PDF c "]);
    store.entries.delete(pdfKey("local", "r3", "c"));
    expect(await pdfChatContext("local", list, store)).toHaveLength(1);
  });
});

describe("PDFs named in a transcript", () => {
  const id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const user = (content: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({ id: "u1", role: "user", content, status: "complete", requestId: "req-1", ...extra });

  it.each<[string, ChatMessage, { id: string; requestId: string }[]]>([
    ["a last line naming a PDF", user(`Read it\n\nAttached PDF [${id}]: report.pdf`), [{ id, requestId: "req-1" }]],
    ["a local turn's request from its id", user(`x\nAttached PDF [${id}]: a.pdf`, { requestId: undefined, id: "local_abc-user" }), [{ id, requestId: "local_abc" }]],
    ["a line that is not the last", user(`Attached PDF [${id}]: a.pdf\nmore`), []],
    ["an upper-case id", user(`Attached PDF [${id.toUpperCase()}]: a.pdf`), []],
    ["no name", user(`Attached PDF [${id}]: `), []],
    ["an assistant turn", { ...user(`Attached PDF [${id}]: a.pdf`), role: "assistant" }, []],
  ])("%s", (_name, message, expected) => {
    expect(transcriptPdfs([message])).toEqual(expected);
  });
});

describe("reader controls", () => {
  it("zooms out from 100 % to 75, 50, 25 and then 10 %, and back in by quarters", () => {
    const seen: number[] = [];
    let zoom = 1;
    for (let step = 0; step < 5; step += 1) seen.push((zoom = zoomOut(zoom)));
    expect(seen).toEqual([0.75, 0.5, 0.25, 0.1, 0.1]);
    expect(zoomIn(0.1)).toBe(0.25);
    expect(zoomIn(1.1)).toBe(1.25);
    expect(zoomIn(3)).toBe(3);
  });

  it.each([
    ["a page beyond the last", "99", 12, 12],
    ["zero", "0", 12, 1],
    ["not a number", "abc", 12, 1],
    ["a page inside", "7", 12, 7],
  ])("a typed page: %s", (_name, typed, pages, page) => {
    expect(typedPage(typed, pages)).toBe(page);
  });
});
