import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// A fake core behind the view's one link to the shell.
const core = vi.hoisted(() => {
  type Handler = (args: Record<string, unknown>) => unknown;
  const state = {
    handlers: new Map<string, Handler>(),
    listeners: [] as (() => void)[],
    calls: [] as { command: string; args: Record<string, unknown> }[],
    closed: 0,
  };
  return {
    state,
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      state.calls.push({ command, args });
      const handler = state.handlers.get(command);
      return handler ? handler(args) : null;
    },
    listen: async (event: string, callback: () => void) => {
      if (event === "update-changed") state.listeners.push(callback);
      return async () => {};
    },
    isDesktop: () => true,
    closeCurrentWindow: async () => void (state.closed += 1),
  };
});
vi.mock("./core", async () => ({ ...core, errorText: (await import("../../desktop/errorText")).errorText }));

import { SoftwareUpdateButton } from "./SoftwareUpdateButton";
import type { ReleaseNotes, UpdateStatus } from "./types";
import { UpdatesView } from "./UpdatesView";

const { state } = core;
const changed = () => act(() => state.listeners.forEach((listener) => listener()));

function notes(partial: Partial<ReleaseNotes> = {}): ReleaseNotes {
  return {
    version: "1.3.0",
    publishedAt: 1767607200,
    isUpgrade: true,
    hasHistory: true,
    groups: [{ version: "1.3.0", notes: ["Faster search"] }],
    ...partial,
  };
}

function serve(status: Partial<UpdateStatus>) {
  const full: UpdateStatus = {
    phase: "current",
    installed: "1.2.0",
    latest: null,
    checkedAt: null,
    downloaded: 0,
    total: null,
    ...status,
  };
  state.handlers.set("update_status", () => full);
}

beforeEach(() => {
  state.handlers.clear();
  state.listeners.length = 0;
  state.calls.length = 0;
  state.closed = 0;
});

describe("updates view", () => {
  it("shows the heading of each phase and refetches on update-changed", async () => {
    serve({ phase: "checking" });
    render(<UpdatesView />);
    expect(await screen.findByRole("heading", { name: "Checking for updates…" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Check again" })).toBeNull();
    serve({ phase: "checkFailed" });
    await changed();
    expect(await screen.findByRole("heading", { name: "Couldn’t check for updates" })).toBeInTheDocument();
    expect(screen.getByText("Check your connection and try again.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Check again" }));
    await waitFor(() => expect(state.calls.some((c) => c.command === "check_for_updates")).toBe(true));
  });

  it("says when the status cannot be read, and still offers a check", async () => {
    state.handlers.set("update_status", () => Promise.reject("nope"));
    render(<UpdatesView />);
    expect(await screen.findByRole("heading", { name: "Update status is unavailable." })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Check again" })).toBeInTheDocument();
  });

  it.each([
    [5, 1000, "0%"],
    [500, 1000, "50%"],
    [2000, 1000, "100%"],
  ])("shows %i of %i bytes as %s", async (downloaded, total, text) => {
    serve({ phase: "downloading", latest: notes(), downloaded, total });
    render(<UpdatesView />);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByRole("progressbar", { name: "Downloading update" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Check again" })).toBeNull();
  });

  it("installs the version shown and shows a refusal", async () => {
    serve({ phase: "ready", latest: notes() });
    state.handlers.set("install_update", () =>
      Promise.reject("The available update changed. Review it before restarting."),
    );
    render(<UpdatesView />);
    expect(await screen.findByText("Downloaded and verified")).toBeInTheDocument();
    expect(screen.getByLabelText("Update to 1.3.0")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Restart to update" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "The available update changed. Review it before restarting.",
    );
    expect(state.calls.find((c) => c.command === "install_update")?.args).toEqual({ version: "1.3.0" });
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    await waitFor(() => expect(state.closed).toBe(1));
  });

  it("names the public release only when it differs from the installed one", async () => {
    serve({ phase: "current", installed: "1.3.0", latest: notes({ isUpgrade: false }) });
    const { unmount } = render(<UpdatesView />);
    expect(await screen.findByRole("heading", { name: "You’re up to date" })).toBeInTheDocument();
    expect(screen.queryByText(/Public release/)).toBeNull();
    expect(screen.queryByText("→")).toBeNull();
    unmount();
    serve({ phase: "ahead", installed: "1.4.0", latest: notes({ isUpgrade: false }) });
    render(<UpdatesView />);
    expect(await screen.findByText(/Public release 1\.3\.0/)).toBeInTheDocument();
  });

  it("folds earlier releases when the offer is not an upgrade", async () => {
    const groups = ["1.3.0", "1.2.0", "1.1.0"].map((version) => ({ version, notes: [] }));
    serve({ phase: "current", installed: "1.3.0", latest: notes({ isUpgrade: false, groups }) });
    render(<UpdatesView />);
    const list = await screen.findByRole("region", { name: "Release notes" });
    expect(within(list).getByText("Earlier releases (2)")).toBeInTheDocument();
    expect(within(list).getByText("Earlier releases (2)").closest("details")).not.toHaveAttribute("open");
    expect(within(list).getAllByText("No published notes for this release.")).toHaveLength(3);
  });

  it("lists every release of an upgrade with its count, or says the history is missing", async () => {
    const groups = [
      { version: "1.3.0", notes: ["A"] },
      { version: "1.2.1", notes: ["B"] },
    ];
    serve({ phase: "ready", latest: notes({ groups }) });
    const { unmount } = render(<UpdatesView />);
    expect(await screen.findByRole("heading", { name: /^Changes in this update\s*2 releases$/ })).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Release 1.2.1" })).toBeInTheDocument();
    unmount();
    serve({ phase: "ready", latest: notes({ hasHistory: false }) });
    render(<UpdatesView />);
    expect(await screen.findByText("Full release history is unavailable from this feed.")).toBeInTheDocument();
  });

  it("checks media names before showing pictures", async () => {
    const highlight = (asset: string, video?: string) => ({
      feature: `Feature ${asset}`,
      benefit: "Quicker",
      detail: "Longer text",
      screenshot: { asset, alt: "A picture", video, demo: video ? "search-demo-0123abcd" : undefined },
    });
    const groups = [
      {
        version: "1.3.0",
        notes: ["Upper", "Video"],
        highlights: { Upper: highlight("Search"), Video: highlight("search", "clip") },
      },
    ];
    serve({ phase: "ready", latest: notes({ groups }) });
    render(<UpdatesView />);
    expect(await screen.findByText("Feature Search")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Enlarge screenshot of Feature Search" })).toBeNull();
    const thumbnail = screen.getByRole("button", { name: "View demo of Feature search" });
    expect(thumbnail.querySelector("img")?.getAttribute("src")).toBe(
      "https://media.kova.app/release/desktop/search.png",
    );
  });

  it("shows the check time of today as a time and of yesterday as a date", async () => {
    const now = Date.now();
    serve({ phase: "current", checkedAt: Math.floor(now / 1000) });
    const { unmount } = render(<UpdatesView />);
    const time = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(
      new Date(Math.floor(now / 1000) * 1000),
    );
    expect(await screen.findByText(`Checked ${time}`)).toBeInTheDocument();
    unmount();
    const yesterday = Math.floor(now / 1000) - 86400;
    serve({ phase: "current", checkedAt: yesterday });
    render(<UpdatesView />);
    const date = new Intl.DateTimeFormat(undefined, { dateStyle: "medium" }).format(new Date(yesterday * 1000));
    expect(await screen.findByText(`Checked ${date}`)).toBeInTheDocument();
  });
});

describe("software update button", () => {
  it.each([
    [{ phase: "current" }, false, "Up to date · 1.2.0"],
    [{ phase: "ahead" }, false, "Ahead of the public release"],
    [{ phase: "checkFailed" }, false, "Update check unavailable"],
    [{ phase: "ready", latest: notes() }, false, "Update · 1.2.0 → 1.3.0"],
    [{ phase: "downloading", latest: notes() }, true, "Update to 1.3.0"],
  ] as [Partial<UpdateStatus>, boolean, string][])("reads %j as its text", async (status, onlyAvailable, text) => {
    serve(status);
    render(<SoftwareUpdateButton onlyAvailable={onlyAvailable} />);
    expect(await screen.findByRole("button", { name: text })).toBeInTheDocument();
  });

  it("shows nothing in the available-only form without an update, and reports a failed open", async () => {
    serve({ phase: "current" });
    const { container, unmount } = render(<SoftwareUpdateButton onlyAvailable />);
    await waitFor(() => expect(state.calls.some((c) => c.command === "update_status")).toBe(true));
    expect(container).toBeEmptyDOMElement();
    unmount();
    serve({ phase: "ready", latest: notes() });
    state.handlers.set("show_updates", () => Promise.reject("no"));
    render(<SoftwareUpdateButton />);
    const button = await screen.findByRole("button", { name: "Update · 1.2.0 → 1.3.0" });
    expect(button).toHaveClass("software-update-button", "available");
    expect(button).toHaveAttribute("title", "Installed: 1.2.0 · Latest release: 1.3.0");
    fireEvent.click(button);
    expect(await screen.findByRole("alert")).toHaveTextContent("Could not open software updates.");
  });
});
