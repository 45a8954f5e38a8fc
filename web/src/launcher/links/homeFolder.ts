// The user's home folder, as the desktop shell tells its own pages; the
// placeholder of a path field starts there.

declare global {
  interface Window {
    __KOVA_HOME__?: string;
  }
}

/** The home folder without a trailing slash ("" for "/"); "~" when the shell did not say. */
export function homeFolder(): string {
  const home = typeof window === "undefined" ? undefined : window.__KOVA_HOME__;
  if (typeof home !== "string" || !home.startsWith("/")) return "~";
  return home.replace(/\/+$/, "");
}
