// The MCP client of the page against an MCP server in this process: the
// core's fetch proxy is stood in for by a function that hands each proxied
// request to the server's own HTTP transport and answers the proxy's shape.

import { afterEach, describe, expect, it, vi } from "vitest";
import type { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { z } from "zod";
import { fixtureServer, proxied, type Handler } from "./fixtureServer";

const proxy = vi.hoisted(() => ({
  handle: null as null | Handler,
  sent: [] as { url: string; method: string }[],
}));

vi.mock("../../launcher/commands", () => ({
  call: async (command: string, args: { input: import("./fixtureServer").ProxiedRequest }) => {
    if (command !== "utility_mcp_fetch" || !proxy.handle) throw new Error(`unexpected ${command}`);
    proxy.sent.push({ url: args.input.url, method: args.input.method });
    return proxied(proxy.handle, args.input);
  },
}));

import { appContextText } from "./appContext";
import { appFetch, discoverAppTools } from "./appConnection";

const SERVER = "http://127.0.0.1:3000/mcp";

function serve(tools: (server: McpServer) => void): void {
  proxy.handle = fixtureServer("Fixture tools", tools);
}

afterEach(() => {
  proxy.handle = null;
  proxy.sent = [];
});

describe("discoverAppTools", () => {
  it("lists the tools with their view and visibility, and names the app after the server", async () => {
    serve((server) => {
      server.registerTool("echo", { description: "Echoes a message", inputSchema: { message: z.string() } }, async ({ message }) => ({ content: [{ type: "text", text: message }] }));
      server.registerTool("show", { description: "Shows a card", inputSchema: {}, _meta: { ui: { resourceUri: "ui://cards/show.html" } } }, async () => ({ content: [] }));
      server.registerTool("refresh", { description: "x".repeat(1200), inputSchema: {}, _meta: { ui: { visibility: ["app"] } } }, async () => ({ content: [] }));
    });
    const found = await discoverAppTools(SERVER, false, []);
    expect(found.name).toBe("Fixture tools");
    const byName = Object.fromEntries(found.tools.map((tool) => [tool.name, tool]));
    expect(byName.echo).toMatchObject({ description: "Echoes a message", model: true, view: true });
    expect(byName.echo?.schema).toMatchObject({ type: "object", properties: { message: { type: "string" } } });
    expect(byName.show?.uri).toBe("ui://cards/show.html");
    expect(byName.refresh).toMatchObject({ model: false, view: true });
    expect(byName.refresh?.description).toHaveLength(1000);

    // Only enabled tools the model may propose reach the model.
    const context = appContextText({ id: "app-1", url: SERVER, name: found.name, tools: found.tools, enabled: ["echo", "refresh"], auth: false, authOrigins: [] });
    const [lead, json] = context.split("\n");
    expect(lead).toMatch(/^The user selected this MCP app for the current message\./);
    expect(JSON.parse(json ?? "")).toEqual({ app: "app-1", name: "Fixture tools", tools: [{ name: "echo", description: "Echoes a message", inputSchema: byName.echo?.schema }] });
    // No standalone event stream was asked of the core.
    expect(proxy.sent.every((request) => request.method !== "GET")).toBe(true);
  });

  it("refuses a server with more than 128 tools", async () => {
    serve((server) => {
      for (let i = 0; i < 129; i += 1) server.registerTool(`tool_${i}`, { inputSchema: {} }, async () => ({ content: [] }));
    });
    await expect(discoverAppTools(SERVER, false, [])).rejects.toThrow("Kova supports up to 128 tools per server.");
  });

  it("stops at a redirect", async () => {
    proxy.handle = async () => new Response(null, { status: 307, headers: { location: "https://elsewhere.example.com/mcp" } });
    await expect(discoverAppTools(SERVER, false, [])).rejects.toThrow("App redirects are blocked. Connect using the final endpoint URL.");
  });
});

describe("appFetch", () => {
  it("answers the server's standalone event stream itself and refuses other origins before the core", async () => {
    const fetch = appFetch({ server: SERVER, authOrigins: [] });
    const stream = await fetch(SERVER, { method: "GET", headers: { accept: "text/event-stream" } });
    expect(stream.status).toBe(405);
    await expect(fetch("http://127.0.0.1:3001/token", { method: "POST", body: "x" })).rejects.toThrow(
      "App requested an unapproved origin: http://127.0.0.1:3001. Review the OAuth origins in Chat apps.",
    );
    expect(proxy.sent).toEqual([]);
  });

  it("refuses a context longer than the model may get", () => {
    const tools = Array.from({ length: 20 }, (_, i) => ({ name: `tool_${i}`, description: "d".repeat(700), schema: {}, model: true, view: true }));
    expect(() => appContextText({ id: "a", url: SERVER, name: "Big", tools, enabled: tools.map((tool) => tool.name), auth: false, authOrigins: [] })).toThrow(
      "Choose fewer tools for this app.",
    );
  });
});
