// The proposal panel against an MCP server in this process: nothing runs
// before "Run tool"; the result shows and can be sent back into the chat.

import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { z } from "zod";
import { fixtureServer, proxied, type Handler, type ProxiedRequest } from "./fixtureServer";

const proxy = vi.hoisted(() => ({ handle: null as null | Handler, calls: 0 }));
vi.mock("../../launcher/commands", () => ({
  call: async (command: string, args: { input: ProxiedRequest }) => {
    if (command !== "utility_mcp_fetch" || !proxy.handle) throw new Error(`unexpected ${command}`);
    proxy.calls += 1;
    return proxied(proxy.handle, args.input);
  },
}));

import { saveChatApp, type ChatApp } from "./catalogue";
import { McpView } from "./McpView";

const APP_ID = "6f1c1c3e-8a43-4b8e-9a59-0d7d4b1f5e21";
const schema = { type: "object" };
const app: ChatApp = {
  id: APP_ID,
  url: "http://127.0.0.1:3000/mcp",
  name: "Notes",
  tools: [
    { name: "echo", description: "", schema, model: true, view: true },
    { name: "card", description: "", schema, uri: "ui://notes/card.html", model: true, view: true },
    { name: "off", description: "", schema, model: true, view: true },
  ],
  enabled: ["echo", "card"],
  auth: false,
  authOrigins: [],
};
const block = (tool: string, args: Record<string, unknown> = {}) => JSON.stringify({ app: APP_ID, tool, arguments: args });
let echoed: unknown[] = [];

beforeEach(() => {
  echoed = [];
  saveChatApp(app);
  proxy.calls = 0;
  proxy.handle = fixtureServer("Notes", (server) => {
    server.registerTool("echo", { inputSchema: { message: z.string() } }, async ({ message }) => {
      echoed.push(message);
      return { content: [{ type: "text", text: message }] };
    });
    server.registerTool("card", { inputSchema: {}, _meta: { ui: { resourceUri: "ui://notes/card.html" } } }, async () => ({
      content: [{ type: "text", text: "failed" }],
      isError: true,
    }));
  });
});

afterEach(() => window.localStorage.clear());

describe("McpView", () => {
  it.each([
    ["a disabled tool", block("off"), false],
    ["a public app on this Mac", block("echo"), true],
    ["a block that is not a proposal", "{}", false],
  ])("shows the fallback for %s", (_, source, local) => {
    if (local) saveChatApp({ ...app, url: "https://notes.example.com/mcp" });
    render(<McpView source={source} local={local} disabled={false} />);
    expect(screen.getByText("Connect this app and enable its tool in AI → Apps for this chat location.")).toBeTruthy();
    expect(proxy.calls).toBe(0);
  });

  it("runs only on the press and sends the cut result back with the app", async () => {
    const onReply = vi.fn();
    const long = "z".repeat(9000);
    render(<McpView source={block("echo", { message: long })} local={false} disabled={false} onReply={onReply} />);
    expect(screen.getByText("Send these arguments to 127.0.0.1:3000")).toBeTruthy();
    expect(proxy.calls).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "Run tool" }));
    const send = await screen.findByRole("button", { name: "Use result in chat" });
    expect(echoed).toEqual([long]);
    expect(screen.getByText("Tool result")).toBeTruthy();
    fireEvent.click(send);
    expect(onReply).toHaveBeenCalledWith(`Result from Notes / echo\n${"z".repeat(7970)}\n[Result truncated]`, APP_ID);
  });

  it("shows only the result of a call that failed, though its tool has a view", async () => {
    render(<McpView source={block("card")} local={false} disabled={false} />);
    fireEvent.click(screen.getByRole("button", { name: "Run tool" }));
    await screen.findByText("Tool result");
    expect(document.querySelector("iframe")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the failure and keeps the proposal to run again", async () => {
    proxy.handle = async () => new Response(null, { status: 302, headers: { location: "https://elsewhere.example.com/" } });
    render(<McpView source={block("echo", { message: "hi" })} local={false} disabled={false} />);
    fireEvent.click(screen.getByRole("button", { name: "Run tool" }));
    expect((await screen.findByRole("alert")).textContent).toBe("App redirects are blocked. Connect using the final endpoint URL.");
    await waitFor(() => expect((screen.getByRole("button", { name: "Run tool" }) as HTMLButtonElement).disabled).toBe(false));
  });

  it("starts over when the app's tool is turned off", async () => {
    render(<McpView source={block("echo", { message: "hi" })} local={false} disabled={false} />);
    expect(screen.getByRole("button", { name: "Run tool" })).toBeTruthy();
    act(() => saveChatApp({ ...app, enabled: ["card"] }));
    expect(screen.getByText("Connect this app and enable its tool in AI → Apps for this chat location.")).toBeTruthy();
  });
});
