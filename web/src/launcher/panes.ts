// The launcher's panes and tools: names, search entries and the names the
// learned-shortcut texts use.

export interface ToolPane {
  id: "textbox" | "screenshot" | "draw";
  name: string;
  description: string;
  keywords: string[];
  symbol: string;
}

export const ToolPanes: readonly ToolPane[] = [
  {
    id: "textbox",
    name: "Textbox",
    description: "A big, saved scratchpad",
    keywords: ["box", "big text box", "notes", "write", "scratchpad", "text"],
    symbol: "T",
  },
  {
    id: "screenshot",
    name: "Screenshot",
    description: "Capture an area, window, or screen recording",
    keywords: ["shottr", "screen capture", "screen recording", "screencast", "snip", "screenshot", "ocr", "copy text", "search screenshots"],
    symbol: "▣",
  },
  {
    id: "draw",
    name: "Draw",
    description: "A private drawing canvas",
    keywords: ["draw", "drawing", "sketch", "whiteboard", "diagram", "canvas"],
    symbol: "✎",
  },
];

export type PaneId = "root" | "clipboard" | "chat" | "links" | "textbox" | "screenshot" | "draw" | "settings";

export const LauncherPanes: readonly { id: PaneId; name: string }[] = [
  { id: "root", name: "Apps" },
  { id: "clipboard", name: "Clipboard" },
  { id: "chat", name: "AI" },
  { id: "links", name: "Quicklinks" },
  ...ToolPanes.map((pane) => ({ id: pane.id, name: pane.name })),
  { id: "settings", name: "Settings" },
];

/** The front end's pages; the current page is one of these. */
export type Page = "root" | "chat" | "clipboard" | "snippets" | "links" | "settings" | "mailsearch" | "processes" | "textbox" | "draw" | "screenshot";

const PAGES: readonly Page[] = ["root", "chat", "clipboard", "snippets", "links", "settings", "mailsearch", "processes", "textbox", "draw", "screenshot"];

export function isPage(name: string): name is Page {
  return (PAGES as readonly string[]).includes(name);
}

/** The built-in tools whose use is recorded when the user goes to them. */
export const RECORDED_TOOLS: readonly string[] = [
  "clipboard", "chat", "links", "calculator", "caffeinate", "processes", "slackchannel", "snippets",
  "mail", "mailsearch", "settings", "textbox", "draw", "screenshot", "reopenscreenshot",
];

export const TOOL_NAMES: Readonly<Record<string, string>> = {
  clipboard: "Clipboard History",
  chat: "AI Chat",
  links: "Quicklinks",
  calculator: "Calculator",
  caffeinate: "Caffeinate",
  processes: "Kill Process",
  slackchannel: "Jump to Slack Channel",
  snippets: "Snippets",
  mail: "Open workspace",
  mailsearch: "Search Mail",
  settings: "Launcher Settings",
  textbox: "Textbox",
  draw: "Draw",
  screenshot: "Screenshot",
  reopenscreenshot: "Reopen Last Screenshot",
};

/** A learned target's name: a tool ("kova:" and its id), an app by path, else the path's last part. */
export function targetName(path: string, apps: readonly { path: string; name: string }[]): string {
  if (path.startsWith("kova:")) {
    const tool = TOOL_NAMES[path.slice("kova:".length)];
    if (tool) return tool;
  }
  const app = apps.find((candidate) => candidate.path === path);
  if (app) return app.name;
  const last = path.replace(/\/+$/, "").split("/").pop() ?? "";
  const bare = last.endsWith(".app") ? last.slice(0, -".app".length) : last;
  return bare || path;
}

/** Where a native page name leads when the launcher opens on it. */
export interface OpeningTarget {
  page: Page;
  reopenCapture: boolean;
  calculatorHint: boolean;
  settingsSection: "screenshot" | "overview" | null;
}

export function openingTarget(nativePage: string, current: Page): OpeningTarget {
  const target: OpeningTarget = { page: current, reopenCapture: false, calculatorHint: false, settingsSection: null };
  if (nativePage === "reopenscreenshot") return { ...target, page: "screenshot", reopenCapture: true };
  if (nativePage === "screenshotsettings") return { ...target, page: "settings", settingsSection: "screenshot" };
  if (nativePage === "calculator") return { ...target, page: "root", calculatorHint: true };
  if (nativePage === "settings") return { ...target, page: "settings", settingsSection: "overview" };
  // The front end has no page for the workspace and area capture: those
  // openings show the launcher's search, where both are one row away.
  if (isPage(nativePage)) return { ...target, page: nativePage };
  return { ...target, page: "root" };
}
