// Picks a window's view from the query of its address and loads only that
// view's modules and style sheets.

import type { ReactNode } from "react";
import type { Root } from "react-dom/client";
import { loadModule } from "./desktop";
import launcherSheet from "./launcher/launcher.css?url";
import shellSheet from "./shell/shell.css?url";
import captureSheet from "./capture/capture.css?url";

export type Route = "screenshot" | "launcher" | "chat" | "updates" | "downloads" | "settings" | "welcome";

export function pickRoute(search: string): Route {
  const query = new URLSearchParams(search);
  const surface = query.get("surface");
  if (surface === "screenshot" || surface === "launcher" || surface === "chat") return surface;
  const view = query.get("view");
  if (view === "updates" || view === "downloads") return view;
  if (surface === "settings") return "settings";
  return "welcome";
}

const titles: Record<Route, string> = {
  screenshot: "The screenshot editor",
  launcher: "The launcher",
  chat: "Chat",
  updates: "Software updates",
  downloads: "Downloads",
  settings: "Desktop settings",
  welcome: "The welcome tour",
};

/** Stands in for a view that has not been built yet. */
export function NotAvailableView({ route }: { route: Route }) {
  return (
    <main className="kova-not-available">
      <p>{titles[route]} is not available yet.</p>
    </main>
  );
}

/** Loads what the route needs and answers the element to render. */
export async function loadView(route: Route): Promise<ReactNode> {
  // The module surfaces bring their own sheets and never take the shell's.
  if (route === "launcher" || route === "chat") {
    const { UtilityApp } = await loadModule(() => import("./launcher/UtilityApp"), [launcherSheet]);
    return <UtilityApp mode={route} />;
  }
  if (route === "screenshot") {
    const { ScreenshotWindow } = await loadModule(() => import("./capture/ScreenshotWindow"), [captureSheet]);
    return <ScreenshotWindow />;
  }
  if (route === "welcome") {
    const { WelcomeView } = await loadModule(() => import("./views/welcome/WelcomeView"), [shellSheet]);
    return <WelcomeView />;
  }
  if (route === "updates") {
    const { UpdatesView } = await loadModule(() => import("./views/updates/UpdatesView"), [shellSheet]);
    return <UpdatesView />;
  }
  if (route === "settings") {
    const { DesktopSettings } = await loadModule(() => import("./views/settings/DesktopSettings"), [shellSheet]);
    return <DesktopSettings />;
  }
  if (route === "downloads") {
    const { DownloadsView } = await loadModule(() => import("./views/downloads/DownloadsView"), [shellSheet]);
    return <DownloadsView />;
  }
  await loadModule(async () => undefined, [shellSheet]);
  return <NotAvailableView route={route} />;
}

/**
 * Renders the route's view into the root. A view that cannot be loaded
 * leaves the splash in place: there is no fallback view.
 */
export async function showRoute(root: Root, search: string): Promise<void> {
  try {
    root.render(await loadView(pickRoute(search)));
  } catch (error) {
    console.error(String(error));
  }
}
