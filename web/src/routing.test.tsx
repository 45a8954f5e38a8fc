import { render, screen } from "@testing-library/react";
import { isValidElement } from "react";
import type { Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { loadView, pickRoute, showRoute } from "./routing";
import { UtilityApp } from "./launcher/UtilityApp";
import { DownloadsView } from "./views/downloads/DownloadsView";
import { DesktopSettings } from "./views/settings/DesktopSettings";
import { ScreenshotWindow } from "./capture/ScreenshotWindow";
import { WelcomeView } from "./views/welcome/WelcomeView";

describe("pickRoute", () => {
  it.each([
    ["", "welcome"],
    ["?surface=settings", "settings"],
    ["?view=updates", "updates"],
    ["?view=downloads&surface=settings", "downloads"],
    ["?surface=screenshot&view=updates", "screenshot"],
    ["?surface=launcher&pane=root&titlebar=overlay", "launcher"],
    ["?surface=chat&conversation=c1", "chat"],
    ["?surface=other&view=other", "welcome"],
  ])("%s → %s", (search, route) => {
    expect(pickRoute(search)).toBe(route);
  });
});

// Under test the shell sheet's address is empty; it is the only sheet these
// routes add.
const shellSheetLinks = () => [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')];

// The sheet links stay on the page between tests unless removed.
afterEach(() => document.head.querySelectorAll("link").forEach((link) => link.remove()));

async function settleSheets(event: "load" | "error") {
  await vi.waitFor(() => expect(shellSheetLinks()).toHaveLength(1));
  shellSheetLinks()[0]!.dispatchEvent(new Event(event));
}

describe("loadView", () => {
  it("loads the shell sheet, then the welcome view's module", async () => {
    const loading = loadView("welcome");
    await settleSheets("load");
    const view = await loading;
    expect(isValidElement(view) && view.type).toBe(WelcomeView);
  });

  it.each([
    ["settings", DesktopSettings],
    ["downloads", DownloadsView],
  ] as const)("loads the shell sheet, then the %s view's module", async (route, component) => {
    const loading = loadView(route);
    await settleSheets("load");
    const view = await loading;
    expect(isValidElement(view) && view.type).toBe(component);
  });

  it("loads the screenshot editor window with its own sheet, without the shell sheet", async () => {
    document.head.querySelectorAll("link").forEach((link) => link.remove());
    const loading = loadView("screenshot");
    await settleSheets("load");
    const view = await loading;
    expect(isValidElement(view) && view.type).toBe(ScreenshotWindow);
    // Only the window's own sheet was linked.
    expect(shellSheetLinks()).toHaveLength(1);
  });

  it.each(["launcher", "chat"] as const)("loads the launcher's own sheet, then its view in %s mode", async (route) => {
    const loading = loadView(route);
    await settleSheets("load");
    const view = await loading;
    expect(isValidElement(view) && view.type).toBe(UtilityApp);
    expect(isValidElement<{ mode: string }>(view) && view.props.mode).toBe(route);
  });
});

describe("showRoute", () => {
  it("leaves the root empty, and so the splash in place, when a view cannot be loaded", async () => {
    const root = { render: vi.fn() } as unknown as Root;
    vi.spyOn(console, "error").mockImplementation(() => {});
    const showing = showRoute(root, "?surface=settings");
    await settleSheets("error");
    await showing;
    expect(root.render).not.toHaveBeenCalled();
  });
});
