// Picks a window's view from the query of its address.

import { WelcomeView } from "./views/welcome";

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

export function RoutedApp({ search }: { search: string }) {
  const route = pickRoute(search);
  if (route === "welcome") return <WelcomeView />;
  return <NotAvailableView route={route} />;
}
