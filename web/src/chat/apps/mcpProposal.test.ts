import { describe, expect, it } from "vitest";
import type { ChatApp } from "./catalogue";
import { clampViewHeight, parseProposal, resultReply, reviewedArguments, usableProposal, viewPolicy } from "./mcpProposal";

const ID = "6f1c1c3e-8a43-4b8e-9a59-0d7d4b1f5e21";
const tool = (name: string, model = true) => ({ name, description: "", schema: {}, model, view: true });
const loopback: ChatApp = { id: ID, url: "http://127.0.0.1:3000/mcp", name: "Local", tools: [tool("echo"), tool("hidden", false), tool("off")], enabled: ["echo", "hidden"], auth: false, authOrigins: [] };
const publicApp: ChatApp = { ...loopback, id: "7f1c1c3e-8a43-4b8e-9a59-0d7d4b1f5e21", url: "https://mcp.example.com/mcp" };

describe("a proposed tool call", () => {
  it.each([
    ["exact keys", JSON.stringify({ app: ID, tool: "echo", arguments: { message: "hi" } }), true],
    ["an extra key", JSON.stringify({ app: ID, tool: "echo", arguments: {}, why: "x" }), false],
    ["arguments not an object", JSON.stringify({ app: ID, tool: "echo", arguments: [] }), false],
    ["an app that is not an id", JSON.stringify({ app: "local", tool: "echo", arguments: {} }), false],
    ["too long", JSON.stringify({ app: ID, tool: "echo", arguments: { pad: "x".repeat(16_000) } }), false],
    ["not JSON", "{app:", false],
  ])("parses with %s: %s", (_, source, parsed) => {
    expect(parseProposal(source) !== null).toBe(parsed);
  });

  it.each([
    ["an enabled tool", loopback.id, "echo", false, true],
    ["a disabled tool", loopback.id, "off", false, false],
    ["a tool the model may not propose", loopback.id, "hidden", false, false],
    ["an unknown app", "8f1c1c3e-8a43-4b8e-9a59-0d7d4b1f5e21", "echo", false, false],
    ["a public app on this Mac", publicApp.id, "echo", true, false],
    ["a loopback app on this Mac", loopback.id, "echo", true, true],
  ])("is usable for %s", (_, app, name, local, usable) => {
    expect(usableProposal({ app, tool: name, arguments: {} }, [loopback, publicApp], local) !== null).toBe(usable);
  });
});

describe("an app view", () => {
  it("takes its web origins from the resource's policy and refuses the rest", () => {
    expect(viewPolicy({ ui: { csp: { resourceDomains: ["https://cdn.example.com/"], connectDomains: ["https://api.example.com"] } } })).toEqual({
      resources: ["https://cdn.example.com"],
      connections: ["https://api.example.com"],
    });
    expect(viewPolicy(undefined)).toEqual({ resources: [], connections: [] });
    for (const entry of ["http://cdn.example.com", "https://*.example.com", "https://cdn.example.com/lib", "https://ann@cdn.example.com"]) {
      expect(() => viewPolicy({ ui: { csp: { resourceDomains: [entry] } } })).toThrow("App requested an unsupported web origin");
    }
    const nine = Array.from({ length: 9 }, (_, i) => `https://cdn${i}.example.com`);
    expect(() => viewPolicy({ ui: { csp: { connectDomains: nine } } })).toThrow("App requested an unsupported web origin");
  });

  it.each([
    [2000, 620],
    [50, 130],
    [400, 400],
    [0, 300],
    [Number.NaN, 300],
    ["tall", 300],
  ])("gets %s pixels of height as %s", (asked, kept) => {
    expect(clampViewHeight(asked, 300)).toBe(kept);
  });

  it("refuses a call from the view too large to review", () => {
    expect(reviewedArguments(undefined)).toBe("{}");
    expect(() => reviewedArguments({ pad: "x".repeat(40 * 1024) })).toThrow("Tool arguments exceed the 32 KiB review limit. Submit a smaller request.");
  });
});

describe("a result sent into the chat", () => {
  it("joins the text parts, or else writes the structured content", () => {
    expect(resultReply("Local", "echo", { content: [{ type: "text", text: "one" }, { type: "image", data: "" }, { type: "text", text: "two" }] })).toBe(
      "Result from Local / echo\none\ntwo",
    );
    expect(resultReply("Local", "sum", { content: [], structuredContent: { total: 3 } })).toBe('Result from Local / sum\n{"total":3}');
    expect(resultReply("Local", "none", { content: [] })).toBe("Result from Local / none\n{}");
  });

  it("cuts a long text and says so", () => {
    const reply = resultReply("Local", "echo", { content: [{ type: "text", text: "y".repeat(9000) }] });
    expect(reply).toBe(`Result from Local / echo\n${"y".repeat(7970)}\n[Result truncated]`);
  });
});
