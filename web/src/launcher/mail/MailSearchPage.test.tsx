import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core", async () => (await import("../../test/fakeCore")).fakeCoreModule());

import { MailSearchPage } from "./MailSearchPage";
import { callsOf, fakeCore as core, resetFakeCore } from "../../test/fakeCore";

const { state } = core;
const settle = () => act(async () => {});
const field = () => screen.getByRole("textbox", { name: "Search personal mail" });
const subjects = () =>
  within(screen.getByRole("list", { name: "Mail results" }))
    .getAllByRole("button")
    .map((row) => row.querySelector(".mail-subject")!.textContent);

const mailbox = (id: string, email: string, owned = true) => ({ id, email, owned });
const message = (id: string, subject: string, from = "Bo", accountId = "a") => ({
  id,
  accountId,
  threadId: `t-${id}`,
  subject,
  from,
  snippet: `about ${subject}`,
  receivedAt: Date.UTC(2026, 2, 4, 12),
});
const snapshot = (over: Record<string, unknown> = {}) => ({
  checkedAt: Date.now(),
  mailboxes: [mailbox("a", "ann@example.com")],
  messages: [message("1", "Invoice"), message("2", "Lunch")],
  ...over,
});

async function mount(initialQuery = "") {
  const left = vi.fn();
  render(<MailSearchPage desktop initialQuery={initialQuery} leftForSettings={left} />);
  await settle();
  return left;
}

beforeEach(() => {
  resetFakeCore();
  state.handlers.set("launcher_mail", (args) => {
    const input = args.input as { kind: string };
    if (input.kind === "cached") return null;
    return snapshot();
  });
});

describe("loading", () => {
  it("shows the cache at once, then the service's summary", async () => {
    let answer: (value: unknown) => void = () => {};
    state.handlers.set("launcher_mail", (args) => {
      const input = args.input as { kind: string };
      if (input.kind === "cached") return snapshot({ messages: [message("9", "Saved one")] });
      return new Promise((resolve) => (answer = resolve));
    });
    await mount();
    expect(screen.getByText("Saved on this Mac")).toBeInTheDocument();
    expect(subjects()).toEqual(["Saved one"]);
    await act(async () => answer(snapshot()));
    expect(screen.getByText("Recent mail")).toBeInTheDocument();
    expect(subjects()).toEqual(["Invoice", "Lunch"]);
  });

  it("does not show a cache a day old", async () => {
    state.handlers.set("launcher_mail", (args) => {
      const input = args.input as { kind: string };
      if (input.kind === "cached") return snapshot({ checkedAt: Date.now() - 86_400_000 });
      throw { kind: "offline", message: "Could not reach Kova" };
    });
    await mount();
    expect(screen.queryByRole("list", { name: "Mail results" })).toBeNull();
    expect(screen.getByRole("alert")).toHaveTextContent("Could not reach Kova");
  });

  it.each([
    ["locked", "Unlock Kova", false],
    ["expired", "Sign in with Chrome", false],
    ["missing", "Sign in with Chrome", false],
    ["offline", null, true],
  ])("a %s refresh failure offers %s and keeps the cache: %s", async (kind, button, kept) => {
    state.handlers.set("launcher_mail", (args) => {
      const input = args.input as { kind: string };
      if (input.kind === "cached") return snapshot();
      throw { kind, message: `failed: ${kind}` };
    });
    await mount();
    expect(screen.getByRole("alert")).toHaveTextContent(`failed: ${kind}`);
    if (button) expect(screen.getByRole("button", { name: button })).toBeInTheDocument();
    expect(screen.queryByRole("list", { name: "Mail results" }) !== null).toBe(kept);
  });
});

describe("searching", () => {
  it("filters recent mail as the user types", async () => {
    await mount();
    fireEvent.change(field(), { target: { value: "subject:invoice" } });
    expect(subjects()).toEqual(["Invoice"]);
    fireEvent.change(field(), { target: { value: "nothing like it" } });
    expect(screen.getByText("No matches in recent mail.")).toBeInTheDocument();
  });

  it("searches all of Gmail and goes back to recent mail", async () => {
    await mount("  invoice ");
    state.handlers.set("launcher_mail", () => ({ mailboxes: [mailbox("a", "ann@example.com")], messages: [message("7", "Old invoice")], checkedAt: 1 }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Search all Gmail" })));
    expect(callsOf("launcher_mail").at(-1)!.args).toEqual({ input: { kind: "search", accountId: "a", query: "invoice" } });
    expect(screen.getByText("Gmail · ann@example.com")).toBeInTheDocument();
    expect(subjects()).toEqual(["Old invoice"]);
    fireEvent.click(screen.getByRole("button", { name: "Back to recent" }));
    expect(subjects()).toEqual(["Invoice"]);
  });

  it("offers one search per mailbox when there are several", async () => {
    state.handlers.set("launcher_mail", () => snapshot({ mailboxes: [mailbox("a", "ann@example.com"), mailbox("b", "team@example.com")] }));
    await mount("x");
    expect(screen.getByRole("button", { name: "Search ann@example.com" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Search team@example.com" })).toBeInTheDocument();
  });

  it("cannot take more than 400 characters", async () => {
    await mount("q".repeat(450));
    expect((field() as HTMLInputElement).value).toHaveLength(400);
    expect(field()).toHaveAttribute("maxLength", "400");
    expect(field()).toHaveAttribute("data-backspace-to-apps");
  });
});

describe("opening", () => {
  it("opens the selected message in Gmail with Enter and moves with wrap-around", async () => {
    await mount();
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    fireEvent.keyDown(field(), { key: "Enter" });
    await settle();
    expect(callsOf("utility_open_url").at(-1)!.args).toEqual({ input: { url: "https://mail.google.com/mail/?authuser=ann%40example.com#all/t-2" } });
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    fireEvent.keyDown(field(), { key: "Enter" });
    await settle();
    expect(callsOf("utility_open_url").at(-1)!.args).toEqual({ input: { url: "https://mail.google.com/mail/?authuser=ann%40example.com#all/t-1" } });
  });

  it("says when Gmail cannot be opened", async () => {
    state.handlers.set("utility_open_url", () => {
      throw "no browser";
    });
    await mount();
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: /Invoice/ })[0]!));
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn’t open this conversation in Gmail.");
  });
});

describe("mailbox settings", () => {
  it("connects Gmail when the login has no mailbox, and tells the shell", async () => {
    state.handlers.set("launcher_mail", () => snapshot({ mailboxes: [], messages: [], mailboxSettings: { workspaceId: "w1", reconnect: [] } }));
    const left = await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Connect Gmail" })));
    expect(callsOf("launcher_mail_settings")[0]!.args).toEqual({ workspaceId: "w1", mailbox: null, linked: false });
    expect(left).toHaveBeenCalled();
  });

  it("reconnects a linked mailbox by its user", async () => {
    state.handlers.set("launcher_mail", () =>
      snapshot({ mailboxSettings: { workspaceId: "w1", reconnect: [{ id: "b", email: "team@example.com", linkedUserId: "u2" }] } }),
    );
    await mount();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Reconnect team@example.com" })));
    expect(callsOf("launcher_mail_settings")[0]!.args).toEqual({ workspaceId: "w1", mailbox: "u2", linked: true });
  });

  it("says when no mailbox can be searched", async () => {
    state.handlers.set("launcher_mail", () => snapshot({ mailboxes: [], messages: [] }));
    await mount();
    expect(screen.getByText("No searchable mailboxes for this login.")).toBeInTheDocument();
  });
});
