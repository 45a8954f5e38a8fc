import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ChatMessage } from "../types";
import { ReplyContent } from "./ReplyContent";
import { splitReply } from "./splitReply";

function turn(content: string, status: ChatMessage["status"] = "complete", extra: Partial<ChatMessage> = {}): ChatMessage {
  return { id: "t", role: "assistant", content, status, ...extra };
}

function show(message: ChatMessage) {
  const onCopy = vi.fn();
  const onOpenUrl = vi.fn();
  const onPdf = vi.fn();
  const view = render(<ReplyContent message={message} onCopy={onCopy} onOpenUrl={onOpenUrl} onPdf={onPdf} />);
  return { ...view, onCopy, onOpenUrl, onPdf };
}

const CHART = JSON.stringify({ data: { values: [{ a: 1, b: 2 }] }, mark: "bar", encoding: { x: { field: "a" }, y: { field: "b" } } });

describe("splitting a reply", () => {
  it.each([
    ["an ordinary json object stays code", '```json\n{"encoding": 1, "a": 2}\n```', "markdown"],
    ["a chart description becomes a chart", "```json\n" + CHART + "\n```", "chart-json"],
    ["an unclosed chart description stays code", "```json\n" + CHART, "markdown"],
    ["mermaid", "```mermaid\ngraph TD\n```", "mermaid"],
    ["iframe language is html", "~~~iframe\n<p>x</p>\n~~~", "html"],
    ["inline svg block", '<svg viewBox="0 0 1 1">\n<circle r="1"/>\n</svg>', "svg"],
    ["inline iframe block", '<IFRAME src="x">\n</IFRAME>', "html"],
    ["svg inside a paragraph stays Markdown", 'see <svg viewBox="0 0 1 1"></svg>', "markdown"],
    ["a tag that only starts like svg", "<svgfoo>x</svgfoo>", "markdown"],
    ["other languages stay code", "```python\nprint(1)\n```", "markdown"],
  ])("%s", (_name, text, kind) => {
    const [part] = splitReply(text).parts;
    expect(part?.kind === "visual" ? part.visual : part?.kind).toBe(kind);
  });

  it.each([
    ["a matching fence", "```mermaid\na\n```", true],
    ["a longer closing fence", "```mermaid\na\n`````", true],
    ["a shorter closing fence", "````mermaid\na\n```", false],
    ["no closing fence", "```mermaid\na", false],
    ["only the opening line", "```mermaid", false],
    ["an unclosed svg", "<svg>\n<circle/>", false],
  ])("closed with %s: %s", (_name, text, closed) => {
    const [part] = splitReply(text).parts;
    expect(part?.kind === "visual" && part.closed).toBe(closed);
  });

  it("keeps consecutive Markdown tokens in one part around visuals", () => {
    const parts = splitReply("one\n\ntwo\n\n```mermaid\na\n```\n\nthree").parts;
    expect(parts.map((part) => part.kind)).toEqual(["markdown", "visual", "markdown"]);
  });
});

describe("ReplyContent", () => {
  it.each<[string, ChatMessage, string]>([
    ["thinking", turn("", "streaming"), "Thinking…"],
    ["working with apps", turn("", "streaming", { activities: [{ id: "a" }] }), "Working with Mac apps…"],
    ["failed", turn("", "failed"), "Response unavailable"],
    ["error", turn("", "error"), "Response unavailable"],
    ["user turn as text", { id: "u", role: "user", content: "**not bold**", status: "complete" }, "**not bold**"],
  ])("plain content: %s", (_name, message, text) => {
    const { container } = show(message);
    expect(container.textContent).toContain(text);
  });

  it("an unterminated mermaid fence receives while streaming and falls back once complete", () => {
    const streaming = show(turn("```mermaid\ngraph TD\nA-->B", "streaming"));
    expect(screen.getByText("Receiving diagram…")).toBeInTheDocument();
    streaming.unmount();
    show(turn("```mermaid\ngraph TD\nA-->B", "complete"));
    expect(screen.getByText("Diagram unavailable")).toBeInTheDocument();
    expect(screen.getByText("The visual block was interrupted.")).toBeInTheDocument();
  });

  it("draws at most six visuals", () => {
    const diagrams = Array.from({ length: 7 }, (_, index) => `\`\`\`mermaid\ngraph TD\nA${index}-->B\n\`\`\``).join("\n\n");
    show(turn(diagrams));
    expect(screen.getAllByText("Too many visuals in one reply.")).toHaveLength(1);
  });

  it("an inline svg with a script shows as source text, never as markup", () => {
    const { container } = show(turn('<svg onload="alert(1)">\n<script>alert(2)</script>\n</svg>'));
    expect(container.querySelector("svg, script")).toBeNull();
    expect(container.querySelector("pre")?.textContent).toContain("<script>");
  });

  it("lists sources and copies them, the code and the reply", () => {
    const content = "Read [the docs](https://docs.example.com/x).\n\n```sh\nls -l\n```";
    const { onCopy, container } = show(turn(content));
    const sources = screen.getByRole("region", { name: "Sources" });
    fireEvent.click(within(sources).getByRole("button", { name: "Copy URL for the docs · docs.example.com" }));
    expect(onCopy).toHaveBeenLastCalledWith("https://docs.example.com/x");
    fireEvent.click(screen.getByRole("button", { name: "Copy code" }));
    expect(onCopy).toHaveBeenLastCalledWith("ls -l\n");
    fireEvent.click(screen.getByRole("button", { name: "Copy reply" }));
    expect(onCopy).toHaveBeenLastCalledWith(content);
    expect(container.querySelector("[data-reply-sources]")).toHaveAttribute("aria-label", "Answer");
  });

  it("shows no sources or copy button while streaming", () => {
    show(turn("Read [the docs](https://docs.example.com/x).", "streaming"));
    expect(screen.queryByRole("region", { name: "Sources" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Copy reply" })).toBeNull();
  });

  it("link clicks open the address or the PDF citation instead of navigating", () => {
    const { onOpenUrl, onPdf, container } = show(turn("[site](https://example.com/) and [p. 3](#kova-pdf-0f8fad5b-d9cb-469f-a165-70867728950e-p3)"));
    const site = container.querySelector(".chat-markdown a")!;
    const event = fireEvent.click(site);
    expect(event).toBe(false);
    expect(onOpenUrl).toHaveBeenCalledWith("https://example.com/");
    fireEvent.click(screen.getByText("p. 3"));
    expect(onPdf).toHaveBeenCalledWith("0f8fad5b-d9cb-469f-a165-70867728950e", 3);
  });

  it("loads each visual's own component: chart, diagram and form", async () => {
    const chart = JSON.stringify({ mark: "line", data: { values: [{ d: "2024-01", v: 1 }] }, encoding: { x: { field: "d", type: "temporal" }, y: { field: "v", type: "quantitative" } } });
    const form = JSON.stringify([{ version: "v0.9", createSurface: { surfaceId: "s", catalogId: "other" } }, { version: "v0.9", updateComponents: { surfaceId: "s", components: [] } }]);
    show(turn(`\`\`\`vega-lite\n${chart}\n\`\`\`\n\n\`\`\`mermaid\ngraph TD\nA-->B\nclick A x\n\`\`\`\n\n\`\`\`a2ui\n${form}\n\`\`\``));
    expect(await screen.findByText("v by d")).toBeInTheDocument();
    expect(await screen.findByText("Use a bounded flowchart or sequence diagram with plain labels and arrows.")).toBeInTheDocument();
    expect(await screen.findByText("Use a supported A2UI form with a root layout and bound input fields.")).toBeInTheDocument();
  });
});
