import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// A fake core behind the view's one link to the shell.
const core = vi.hoisted(() => {
  type Handler = (args: Record<string, unknown>) => unknown;
  const state = {
    handlers: new Map<string, Handler>(),
    listeners: new Map<string, ((message: { payload: unknown }) => void)[]>(),
    stored: new Map<string, string>(),
    desktop: true,
    calls: [] as { command: string; args: Record<string, unknown> }[],
  };
  return {
    state,
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      state.calls.push({ command, args });
      const handler = state.handlers.get(command);
      if (!handler) return null;
      return handler(args);
    },
    listen: async (event: string, callback: (message: { payload: unknown }) => void) => {
      state.listeners.set(event, [...(state.listeners.get(event) ?? []), callback]);
      return async () => {};
    },
    isDesktop: () => state.desktop,
    readStored: (key: string) => state.stored.get(key) ?? null,
    writeStored: (key: string, value: string) => void state.stored.set(key, value),
  };
});
vi.mock("./core", async () => ({ ...core, errorText: (await import("../../desktop/errorText")).errorText }));

import { findFirstStep } from "./steps";
import { EXPIRED_APPROVAL } from "./useSignIn";
import { WelcomeTour } from "./WelcomeTour";
import { WelcomeView } from "./WelcomeView";

const { state } = core;
const callsOf = (command: string) => state.calls.filter((c) => c.command === command);
const emit = (event: string) => act(() => state.listeners.get(event)?.forEach((listener) => listener({ payload: null })));

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  state.handlers.clear();
  state.listeners.clear();
  state.stored.clear();
  state.calls.length = 0;
  state.desktop = true;
  state.handlers.set("welcome_session_status", () => "missing");
});

describe("welcome tour steps", () => {
  it("moves through the steps and stores each one", async () => {
    render(<WelcomeTour initialStep={0} />);
    expect(screen.getByRole("heading", { name: "A workspace for your team." })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Get started →" }));
    expect(screen.getByRole("heading", { name: "The file and its conversation." })).toHaveFocus();
    expect(state.stored.get("kova-desktop-welcome")).toBe("workspace");
    expect(callsOf("welcome_tour_step").at(-1)?.args).toEqual({ step: 1 });

    fireEvent.click(screen.getByRole("button", { name: /Launch brief.pdf/ }));
    expect(screen.getByRole("article", { name: "Launch brief contents" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Skip tour" }));
    expect(screen.getByRole("heading", { name: "Kova on your Mac" })).toBeInTheDocument();
    expect(state.stored.get("kova-desktop-welcome")).toBe("complete");
    expect(screen.getByText("4 / 4")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Launcher" }));
    expect(screen.getByRole("heading", { name: "Set up your launcher." })).toBeInTheDocument();
    // The launcher preferences in their onboarding form, without the login switch.
    expect(screen.getByRole("region", { name: "Desktop launcher" })).toBeInTheDocument();
    expect(screen.getByRole("switch", { name: "Enable launcher" })).toBeInTheDocument();
    expect(screen.queryByRole("switch", { name: "Start at login" })).not.toBeInTheDocument();
  });

  it("finds the first step from the core, else from the page's copy", async () => {
    state.handlers.set("welcome_tour_step", () => 2);
    expect(await findFirstStep()).toEqual({ step: 2, chosen: true });
    expect(state.stored.get("kova-desktop-welcome")).toBe("launcher");

    state.handlers.set("welcome_tour_step", () => {
      throw "Utility storage lock";
    });
    state.stored.set("kova-desktop-welcome", "workspace");
    expect(await findFirstStep()).toEqual({ step: 1, chosen: true });
    state.stored.clear();
    state.handlers.set("welcome_tour_step", () => null);
    expect(await findFirstStep()).toEqual({ step: 0, chosen: false });
  });

  it("opens on the connect step when a first run is already signed in", async () => {
    state.handlers.set("welcome_session_status", () => "connected");
    render(<WelcomeTour initialStep={0} />);
    expect(await screen.findByRole("heading", { name: "Kova on your Mac" })).toBeInTheDocument();
    expect(state.stored.get("kova-desktop-welcome")).toBe("complete");
    expect(screen.getByRole("button", { name: "Open source" })).toBeInTheDocument();
  });

  it("stays where a step was chosen before", async () => {
    state.handlers.set("welcome_session_status", () => "connected");
    render(<WelcomeTour initialStep={1} stepChosen />);
    await waitFor(() => expect(callsOf("welcome_session_status")).toHaveLength(1));
    expect(screen.getByRole("heading", { name: "The file and its conversation." })).toBeInTheDocument();
  });

  it("goes to the connect step on the menu's connect request and offers reconnecting", async () => {
    state.handlers.set("welcome_session_status", () => "connected");
    render(<WelcomeTour initialStep={0} stepChosen />);
    await waitFor(() => expect(state.listeners.get("desktop-connect")).toBeDefined());
    emit("desktop-connect");
    expect(screen.getByRole("heading", { name: "Kova on your Mac" })).toBeInTheDocument();
    expect(await screen.findByRole("button", { name: "Reconnect in Chrome ↗" })).toBeInTheDocument();
  });
});

describe("session card", () => {
  it("shows each status and refreshes on the session event", async () => {
    state.handlers.set("welcome_session_status", () => "locked");
    render(<WelcomeTour initialStep={3} stepChosen />);
    expect(await screen.findByRole("heading", { name: "Unlock your saved session" })).toBeInTheDocument();
    expect(screen.getByText("com.kova.native")).toBeInTheDocument();

    state.handlers.set("utility_unlock_session", () => null);
    state.handlers.set("welcome_session_status", () => "connected");
    fireEvent.click(screen.getByRole("button", { name: "Unlock with Keychain" }));
    expect(await screen.findByRole("heading", { name: "You’re signed in" })).toBeInTheDocument();

    state.handlers.set("welcome_session_status", () => {
      throw "Could not reach Kova";
    });
    emit("utility-session-changed");
    expect(await screen.findByRole("heading", { name: "Couldn’t check your session" })).toBeInTheDocument();
  });

  it("turns the launcher on for now", async () => {
    state.handlers.set("utility_settings", () => ({ launcherEnabled: false }));
    render(<WelcomeTour initialStep={3} stepChosen />);
    fireEvent.click(await screen.findByRole("button", { name: "Use the launcher for now" }));
    await waitFor(() => expect(callsOf("utility_show_launcher")).toHaveLength(1));
    expect(callsOf("utility_update_settings")[0]?.args).toEqual({ input: { launcherEnabled: true } });
  });
});

describe("signing in", () => {
  it("shows the code in code mode and opens Chrome only when asked", async () => {
    state.handlers.set("begin_login", () => ({ code: "042042", canReturn: false }));
    const poll = deferred<string>();
    state.handlers.set("poll_login", () => poll.promise);
    render(<WelcomeTour initialStep={3} stepChosen />);
    fireEvent.click(await screen.findByRole("button", { name: "Connect my workspace" }));
    expect(await screen.findByText("042 042")).toBeInTheDocument();
    expect(screen.getByText("Paste this code in Chrome.")).toBeInTheDocument();
    expect(callsOf("open_login")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Copy code & open Chrome" }));
    await waitFor(() => expect(callsOf("open_login")).toHaveLength(1));
    expect(callsOf("open_login")[0]?.args).toEqual({ code: "042042", copyCode: true, useCode: true });
  });

  it("opens Chrome at once in browser mode and finishes when connected", async () => {
    state.handlers.set("begin_login", () => ({ code: "042042", canReturn: true }));
    const poll = deferred<string>();
    state.handlers.set("poll_login", () => poll.promise);
    render(<WelcomeTour initialStep={3} stepChosen />);
    fireEvent.click(await screen.findByRole("button", { name: "Connect my workspace" }));
    expect(await screen.findByRole("heading", { name: "Continue in Chrome" })).toBeInTheDocument();
    await waitFor(() => expect(callsOf("open_login")[0]?.args).toEqual({ code: "042042", copyCode: false, useCode: false }));
    expect(await screen.findByRole("button", { name: "Reopen Chrome" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Use a code instead" }));
    expect(screen.getByText("Paste this code in Chrome.")).toBeInTheDocument();

    state.handlers.set("welcome_session_status", () => "connected");
    await act(async () => poll.resolve("connected"));
    emit("utility-session-changed");
    expect(await screen.findByRole("heading", { name: "You’re signed in" })).toBeInTheDocument();
  });

  it("keeps polling after a refused browser approval and shows the code", async () => {
    state.handlers.set("begin_login", () => ({ code: "042042", canReturn: true }));
    const answers = ["useCode", "pending"];
    const last = deferred<string>();
    state.handlers.set("poll_login", () => (answers.length ? answers.shift() : last.promise));
    render(<WelcomeTour initialStep={3} stepChosen />);
    fireEvent.click(await screen.findByRole("button", { name: "Connect my workspace" }));
    expect(await screen.findByText(EXPIRED_APPROVAL)).toBeInTheDocument();
    expect(screen.getByText("042 042")).toBeInTheDocument();
    await waitFor(() => expect(callsOf("poll_login").length).toBeGreaterThanOrEqual(3));
  });

  it("ignores the answer of a poll that was outstanding when cancelled", async () => {
    state.handlers.set("begin_login", () => ({ code: "042042", canReturn: false }));
    const poll = deferred<string>();
    state.handlers.set("poll_login", () => poll.promise);
    render(<WelcomeTour initialStep={3} stepChosen />);
    fireEvent.click(await screen.findByRole("button", { name: "Connect my workspace" }));
    await screen.findByText("042 042");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(callsOf("cancel_login")).toHaveLength(1);
    expect(screen.getByRole("heading", { name: "Connect Kova" })).toBeInTheDocument();

    await act(async () => poll.resolve("useCode"));
    await new Promise((r) => setTimeout(r, 250));
    expect(screen.queryByText(EXPIRED_APPROVAL)).not.toBeInTheDocument();
    expect(screen.queryByText("042 042")).not.toBeInTheDocument();
    expect(callsOf("poll_login")).toHaveLength(1);
  });

  it("ends the attempt with the sentence of a failed poll", async () => {
    state.handlers.set("begin_login", () => ({ code: "042042", canReturn: false }));
    state.handlers.set("poll_login", () => {
      throw "Sign-in expired or unavailable. Try signing in again.";
    });
    render(<WelcomeTour initialStep={3} stepChosen />);
    fireEvent.click(await screen.findByRole("button", { name: "Connect my workspace" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(/^Sign-in expired or unavailable. Try signing in again.$/);
    expect(screen.getByRole("button", { name: "Connect my workspace" })).toBeEnabled();
  });
});

describe("failures", () => {
  it.each([
    ["a command's sentence, unchanged", "Couldn’t open desktop settings", "Couldn’t open desktop settings"],
    ["an error raised in the page, in its thrown form", new Error("settings is undefined"), "Error: settings is undefined"],
    ["a type error raised in the page", new TypeError("x is not a function"), "TypeError: x is not a function"],
  ])("show %s in an alert of class error", async (_case, rejection, shown) => {
    state.handlers.set("open_desktop_settings", () => Promise.reject(rejection));
    render(<WelcomeTour initialStep={0} />);
    fireEvent.click(screen.getByRole("button", { name: "Desktop settings" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(shown);
    expect(alert).toHaveClass("error");
  });
});

describe("outside the desktop shell", () => {
  it("calls no command and subscribes to nothing, whatever is clicked", async () => {
    state.desktop = false;
    state.stored.set("kova-desktop-welcome", "workspace");
    render(<WelcomeView />);
    expect(await screen.findByRole("heading", { name: "The file and its conversation." })).toBeInTheDocument();
    const clickEverything = () => screen.queryAllByRole("button").forEach((button) => fireEvent.click(button));
    fireEvent.click(screen.getByRole("button", { name: "Skip tour" }));
    expect(screen.getByRole("heading", { name: "Couldn’t check your session" })).toBeInTheDocument();
    clickEverything();
    for (const label of ["Try again", "Open workspace", "Desktop settings"]) {
      expect(screen.getByRole("button", { name: label })).toBeDisabled();
    }
    fireEvent.click(screen.getByRole("button", { name: "Welcome" }));
    clickEverything();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(state.calls).toEqual([]);
    expect(state.listeners.size).toBe(0);
    // The page's own copy of the step still follows the tour.
    expect(state.stored.get("kova-desktop-welcome")).not.toBe("workspace");
  });
});
