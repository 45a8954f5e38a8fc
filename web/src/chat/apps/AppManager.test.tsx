// The Chat apps panel against an MCP server in this process.

import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fixtureServer, proxied, type Handler, type ProxiedRequest } from "./fixtureServer";

const core = vi.hoisted(() => ({ handle: null as null | Handler, sent: [] as [string, unknown][] }));
vi.mock("../../launcher/commands", () => ({
  call: async (command: string, args: { input: ProxiedRequest }) => {
    core.sent.push([command, args]);
    if (command === "utility_mcp_secret") return null;
    if (command !== "utility_mcp_fetch" || !core.handle) throw new Error(`unexpected ${command}`);
    return proxied(core.handle, args.input);
  },
}));

import { AppManager } from "./AppManager";
import { readCatalogue, saveChatApp } from "./catalogue";

beforeEach(() => {
  core.sent = [];
  core.handle = fixtureServer("Weather", (server) => {
    server.registerTool("forecast", { description: "Tomorrow's weather", inputSchema: {} }, async () => ({ content: [] }));
    server.registerTool("alerts", { description: "Storm alerts", inputSchema: {} }, async () => ({ content: [] }));
  });
});

afterEach(() => window.localStorage.clear());

function connect(url: string) {
  fireEvent.change(screen.getByLabelText("Server URL"), { target: { value: url } });
  fireEvent.click(screen.getByRole("button", { name: "Connect and review tools" }));
}

describe("AppManager", () => {
  it("connects, reviews the tools, saves the chosen ones and offers the app for the next message", async () => {
    const onUse = vi.fn();
    render(<AppManager local={false} onUse={onUse} onClose={() => {}} />);
    connect("http://localhost:3000/mcp");
    await screen.findByText("Tomorrow's weather");
    expect(screen.getByText("Weather")).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: /forecast/ }));
    fireEvent.click(screen.getByRole("button", { name: "Save tools" }));
    const [saved] = readCatalogue();
    expect(saved).toMatchObject({ url: "http://localhost:3000/mcp", name: "Weather", enabled: ["forecast"], auth: false });
    fireEvent.click(screen.getByRole("button", { name: "Use in next message" }));
    expect(onUse).toHaveBeenCalledWith(saved);
  });

  it("keeps the stored app's id and its tools still offered when the same address connects again", async () => {
    saveChatApp({ id: "kept", url: "http://localhost:3000/mcp", name: "Old", tools: [], enabled: ["forecast", "gone"], auth: false, authOrigins: [] });
    render(<AppManager local={false} onUse={() => {}} onClose={() => {}} />);
    connect("http://localhost:3000/mcp");
    await screen.findByText("Tomorrow's weather");
    expect((screen.getByRole("checkbox", { name: /forecast/ }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Save tools" }));
    expect(readCatalogue().map((entry) => [entry.id, entry.enabled])).toEqual([["kept", ["forecast"]]]);
  });

  it.each([
    ["a public server on this Mac", true, "https://weather.example.com/mcp", "Connect a localhost app in On this Mac, or switch to Workspace."],
    ["a public host over plain HTTP", false, "http://weather.example.com/mcp", "Use a public HTTPS hostname or an exact loopback server URL."],
  ])("refuses %s", async (_, local, url, sentence) => {
    render(<AppManager local={local} onUse={() => {}} onClose={() => {}} />);
    connect(url);
    expect((await screen.findByRole("alert")).textContent).toBe(sentence);
    expect(core.sent).toEqual([]);
  });

  it("lists only loopback apps on this Mac, and disconnecting an app with sign-in forgets its keyring entry", async () => {
    saveChatApp({ id: "remote", url: "https://weather.example.com/mcp", name: "Remote", tools: [], enabled: [], auth: true, authOrigins: [] });
    saveChatApp({ id: "near", url: "http://127.0.0.1:3000/mcp", name: "Near", tools: [], enabled: [], auth: false, authOrigins: [] });
    const { unmount } = render(<AppManager local onUse={() => {}} onClose={() => {}} />);
    expect(screen.queryByText("Remote")).toBeNull();
    expect((screen.getByRole("button", { name: "Use in next message" }) as HTMLButtonElement).disabled).toBe(true);
    unmount();
    render(<AppManager local={false} onUse={() => {}} onClose={() => {}} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Manage" })[0]!);
    expect(screen.getByText("Sign-in origins: https://weather.example.com")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Disconnect" }));
    await screen.findByText("Add app");
    expect(core.sent).toEqual([["utility_mcp_secret", { server: "https://weather.example.com/mcp", value: "" }]]);
    expect(readCatalogue().map((entry) => entry.id)).toEqual(["near"]);
  });
});
