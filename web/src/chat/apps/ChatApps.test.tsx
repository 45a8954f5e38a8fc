// Chat apps in the chat page: the panel takes the transcript's place, the
// chosen app shows in the composer and its tools go with the next message only.

import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../launcher/core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { UtilityApp } from "../../launcher/UtilityApp";
import { answerLauncherOnChat, callsOf, fakeCore as core, resetFakeCore } from "../../test/fakeCore";
import { saveChatApp, type ChatApp } from "./catalogue";

const composer = () => screen.getByRole("textbox", { name: "Chat message" });
const lastInput = () => callsOf("utility_chat_stream").at(-1)!.args.input as Record<string, unknown>;
const APP: ChatApp = {
  id: "6f1c1c3e-8a43-4b8e-9a59-0d7d4b1f5e21",
  url: "http://127.0.0.1:3000/mcp",
  name: "Weather",
  tools: [
    { name: "forecast", description: "Tomorrow's weather", schema: { type: "object" }, model: true, view: true },
    { name: "refresh", description: "", schema: { type: "object" }, model: false, view: true },
  ],
  enabled: ["forecast", "refresh"],
  auth: false,
  authOrigins: [],
};

async function mount() {
  window.history.replaceState(null, "", "/index.html?surface=launcher");
  render(<UtilityApp mode="launcher" />);
  await waitFor(() => expect(callsOf("utility_accounts").length).toBeGreaterThan(0));
  await act(async () => {});
}

async function send(text: string) {
  fireEvent.change(composer(), { target: { value: text } });
  fireEvent.keyDown(composer(), { key: "Enter" });
  await act(async () => {});
}

beforeEach(() => {
  resetFakeCore();
  answerLauncherOnChat([{ id: "acct", email: "ann@example.com", model: "fast", modelLabel: "Fast model", models: [{ id: "fast", label: "Fast model" }] }]);
  core.state.handlers.set("utility_chat_stream", () => new Promise(() => {}));
  saveChatApp(APP);
});

afterEach(() => window.localStorage.clear());

describe("chat apps in the chat page", () => {
  it("an app used in the next message sends its tools' context once", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Chat apps" }));
    const panel = await screen.findByRole("region", { name: "Chat apps" }, { timeout: 15_000 });
    fireEvent.click(within(panel).getByRole("button", { name: "Use in next message" }));
    expect(screen.queryByRole("region", { name: "Chat apps" })).toBeNull();
    expect(screen.getByText("Weather")).toBeInTheDocument();

    await send("Will it rain?");
    const context = String(lastInput().appContext);
    expect(context.split("\n")[0]).toMatch(/^The user selected this MCP app/);
    expect(JSON.parse(context.split("\n")[1]!)).toEqual({
      app: APP.id,
      name: "Weather",
      tools: [{ name: "forecast", description: "Tomorrow's weather", inputSchema: { type: "object" } }],
    });
    expect(screen.queryByRole("button", { name: "Remove app" })).toBeNull();
  });

  it("removing the app sends the message without it", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Chat apps" }));
    fireEvent.click(within(await screen.findByRole("region", { name: "Chat apps" }, { timeout: 15_000 })).getByRole("button", { name: "Use in next message" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove app" }));
    await send("Will it rain?");
    expect(lastInput()).not.toHaveProperty("appContext");
  });
});
