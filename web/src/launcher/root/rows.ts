// The root's rows: one per application, quicklink, tool, System Settings
// destination and snippet, each with what choosing it does.

import { ToolPanes } from "../panes";
import type { CaffeinateState, LauncherApp, LauncherCommand, Quicklink, Snippet, SystemSettingsDestination } from "../types";
import { caffeinateRow, type CaffeinateRequest } from "./caffeinate";
import { lowerTexts, type Rankable } from "./rank";

export type RowAction =
  | { kind: "open-app"; path: string }
  | { kind: "open-link"; id: string }
  | { kind: "go"; page: "textbox" | "screenshot" | "draw" | "snippets" | "clipboard" | "chat" | "links" | "settings" }
  | { kind: "slack-mode" }
  | { kind: "processes"; initialQuery: string }
  | { kind: "caffeinate"; request: CaffeinateRequest | null }
  | { kind: "reopen-screenshot" }
  | { kind: "calculator" }
  | { kind: "mail-search" }
  | { kind: "workspace" }
  | { kind: "system-setting"; id: string }
  | { kind: "snippet"; id: string };

export interface ResultRow extends Rankable {
  detail: string;
  /** app and setting rows; tools are told by their action. */
  kind?: "app" | "setting" | "tool" | "link" | "snippet";
  glyph?: string;
  icon?: string;
  action: RowAction;
}

export interface RowSources {
  apps: readonly LauncherApp[];
  commands: readonly LauncherCommand[];
  quicklinks: readonly Quicklink[];
  destinations: readonly SystemSettingsDestination[];
  snippets: readonly Snippet[];
  /** Desktop-only tools are listed only inside the desktop shell. */
  desktop: boolean;
  /** null: Caffeinate is not offered (its core side is missing). */
  caffeinate: CaffeinateState | null;
  pasteAvailable: boolean;
}

// One formatter for every count: formatting is the costly part of a count.
const countFormat = new Intl.NumberFormat();

function opens(count: number): string {
  return `${countFormat.format(count)} ${count === 1 ? "open" : "opens"}`;
}

const PORT_QUERY = /^port(?:\s+|:)\d+$/i;

interface ToolSpec {
  id: string;
  name: string;
  detail: string;
  keywords: string[];
  action: RowAction;
  desktopOnly?: boolean;
}

function toolSpecs(query: string, sources: RowSources): ToolSpec[] {
  const typed = query.trim();
  const port = PORT_QUERY.test(typed) ? typed : "";
  const specs: ToolSpec[] = ToolPanes.map((pane) => ({
    id: pane.id,
    name: pane.name,
    detail: pane.description,
    keywords: pane.keywords,
    action: { kind: "go", page: pane.id },
  }));
  specs.push(
    {
      id: "slackchannel",
      name: "Jump to Slack Channel",
      detail: "Search channels in Slack on this Mac",
      keywords: ["slack channel", "open slack channel"],
      action: { kind: "slack-mode" },
      desktopOnly: true,
    },
    {
      id: "snippets",
      name: "Snippets",
      detail: "Find and reuse saved clipboard text",
      keywords: ["saved text", "search snippets"],
      action: { kind: "go", page: "snippets" },
      desktopOnly: true,
    },
    {
      id: "processes",
      name: port ? `Find process on ${port}` : "Kill Process",
      detail: "Find by name or TCP port · Sort by CPU or memory",
      keywords: ["quit process", "force quit", "processes", "activity monitor", "listening ports", ...(port ? [port] : [])],
      action: { kind: "processes", initialQuery: port },
      desktopOnly: true,
    },
  );
  if (sources.caffeinate && sources.desktop) {
    const row = caffeinateRow(query, sources.caffeinate);
    specs.push({ id: "caffeinate", name: row.name, detail: row.detail, keywords: row.keywords, action: { kind: "caffeinate", request: row.request } });
  }
  specs.push(
    {
      id: "reopenscreenshot",
      name: "Reopen Last Screenshot",
      detail: "Resume annotating in Draw",
      keywords: ["recover", "recent captures", "last screenshot"],
      action: { kind: "reopen-screenshot" },
    },
    { id: "clipboard", name: "Clipboard History", detail: "Text and images", keywords: [], action: { kind: "go", page: "clipboard" } },
    { id: "chat", name: "AI Chat", detail: "Ask inline · Tab", keywords: [], action: { kind: "go", page: "chat" } },
    { id: "links", name: "Quicklinks", detail: "URLs, folders, and projects", keywords: [], action: { kind: "go", page: "links" } },
    { id: "calculator", name: "Calculator", detail: "Type arithmetic, percentages, or units", keywords: [], action: { kind: "calculator" } },
    {
      id: "mailsearch",
      name: "Search Mail",
      detail: "Search recent messages on this Mac",
      keywords: ["Gmail", "recent mail", "search email"],
      action: { kind: "mail-search" },
    },
    { id: "mail", name: "Open workspace", detail: "Files and conversations", keywords: ["Open Kova"], action: { kind: "workspace" } },
    { id: "settings", name: "Launcher Settings", detail: "Keyboard shortcuts and preferences", keywords: [], action: { kind: "go", page: "settings" } },
  );
  return specs.filter((spec) => sources.desktop || !spec.desktopOnly);
}

/** Glyph of a tool row: its pane icon. */
function toolGlyph(id: string): string {
  return id === "mail" ? "mail" : id;
}

/**
 * The application rows: they depend on the query only through whether it
 * is blank (the counts) and whether it has a full stop (bundle identifiers),
 * so a page keeps them between keystrokes.
 */
export function appRows(apps: readonly LauncherApp[], blank: boolean, withDot: boolean): ResultRow[] {
  return apps.map((app) => {
    const aliases = withDot || !app.bundleId ? app.aliases : app.aliases.filter((alias) => alias !== app.bundleId);
    return {
      id: app.id,
      name: app.name,
      detail: blank ? opens(app.uses) : "",
      kind: "app",
      glyph: "app",
      icon: app.icon ?? undefined,
      uses: app.uses,
      aliases,
      keywords: [],
      learnedAliases: app.learnedAliases,
      action: { kind: "open-app", path: app.path },
      // An empty query reads no text; a typed one reads them on every keystroke.
      lowered: blank ? undefined : lowerTexts({ name: app.name, aliases, keywords: [] }),
    };
  });
}

export function queryShape(query: string): { blank: boolean; withDot: boolean } {
  return { blank: query.trim() === "", withDot: query.includes(".") };
}

/** The application rows of one app list for each query shape, each made once. */
export function appRowVariants(apps: readonly LauncherApp[]): (query: string) => ResultRow[] {
  const made = new Map<string, ResultRow[]>();
  return (query) => {
    const { blank, withDot } = queryShape(query);
    const key = `${blank}/${withDot}`;
    let rows = made.get(key);
    if (!rows) {
      rows = appRows(apps, blank, withDot);
      made.set(key, rows);
    }
    return rows;
  };
}

/** Every row for a query outside Slack mode, before ranking; `apps` from appRows when kept. */
export function buildRows(query: string, sources: RowSources, apps?: readonly ResultRow[]): ResultRow[] {
  const { blank, withDot } = queryShape(query);
  const rows: ResultRow[] = [...(apps ?? appRows(sources.apps, blank, withDot))];
  for (const link of sources.quicklinks) {
    rows.push({
      id: `link-${link.id}`,
      name: link.name,
      detail: link.target,
      kind: "link",
      glyph: "links",
      uses: 0,
      aliases: [],
      keywords: [],
      learnedAliases: [],
      action: { kind: "open-link", id: link.id },
    });
  }
  const counts = new Map(sources.commands.map((command) => [command.id, command]));
  for (const tool of toolSpecs(query, sources)) {
    const command = counts.get(tool.id);
    const uses = command?.uses ?? 0;
    rows.push({
      id: tool.id,
      name: tool.name,
      detail: blank ? `${opens(uses)} · ${tool.detail}` : tool.detail,
      kind: "tool",
      glyph: toolGlyph(tool.id),
      uses,
      aliases: [],
      keywords: tool.keywords,
      learnedAliases: command?.learnedAliases ?? [],
      action: tool.action,
    });
  }
  if (!blank) {
    for (const destination of sources.destinations) {
      rows.push({
        id: `mac-settings:${destination.id}`,
        name: destination.name,
        detail: destination.detail,
        kind: "setting",
        glyph: "settings",
        uses: 0,
        aliases: [],
        keywords: destination.keywords,
        learnedAliases: [],
        action: { kind: "system-setting", id: destination.id },
      });
    }
    for (const snippet of sources.snippets) {
      rows.push({
        id: `snippet:${snippet.id}`,
        name: snippet.name,
        detail: sources.pasteAvailable ? "Paste snippet" : "Copy snippet",
        kind: "snippet",
        glyph: "snippets",
        uses: 0,
        aliases: [],
        keywords: [],
        learnedAliases: [],
        action: { kind: "snippet", id: snippet.id },
      });
    }
  }
  return rows;
}

/** Every name a query could be taught against, for the learning rules. */
export function allCandidateNames(rows: readonly ResultRow[]): string[] {
  const names: string[] = [];
  for (const row of rows) {
    names.push(row.name);
    if (row.kind === "app") names.push(...row.aliases);
    if (row.kind === "tool" || row.kind === "setting") names.push(...row.keywords);
  }
  return names;
}
