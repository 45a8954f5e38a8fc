import { describe, expect, it } from "vitest";
import type { LauncherApp } from "../types";
import { matchTier, normalizeQuery, passesWordFilter, Tier } from "./match";
import { rankRows, type Rankable } from "./rank";
import { buildRows, type RowSources } from "./rows";
import { keepOrder } from "./stableOrder";

describe("match tiers", () => {
  it.each([
    ["Safari", "", Tier.Fuzzy],
    ["Safari", "safari", Tier.Exact],
    ["Safari", " SAF ", Tier.Prefix],
    ["Safari", "sfri", Tier.Abbreviation],
    ["Visual Studio Code", "vsc", Tier.Fuzzy],
    ["Visual Studio Code", "studio", Tier.Substring],
    ["Visual Studio Code", "vsl", Tier.Abbreviation],
    ["Preview", "view", Tier.Substring],
    ["Preview", "pw", Tier.Fuzzy],
    ["Safari", "chrome", Tier.None],
    ["Safari", "safarix", Tier.None],
    ["Ärzte", "ä", Tier.Prefix],
  ])("%s for %j is %i", (text, query, tier) => {
    expect(matchTier(text, normalizeQuery(query))).toBe(tier);
  });

  it("filters by words contained anywhere in the candidate texts", () => {
    expect(passesWordFilter("team  plan", ["Team notes", "The plan"])).toBe(true);
    expect(passesWordFilter("team budget", ["Team notes", "The plan"])).toBe(false);
    expect(passesWordFilter("  ", ["x"])).toBe(true);
  });
});

function row(id: string, name: string, extra: Partial<Rankable> = {}): Rankable {
  return { id, name, aliases: [], keywords: [], learnedAliases: [], uses: 0, ...extra };
}

const ids = (rows: Rankable[]) => rows.map((r) => r.id);

describe("ranking", () => {
  const safari = row("safari", "Safari", { uses: 1 });
  const finder = row("finder", "Finder", { uses: 50 });
  const msafe = row("msafe", "Mac Safe Mode", { uses: 99 });
  const keyword = row("kw", "Web", { keywords: ["safari"], uses: 500 });

  it.each([
    ["safari ranks Safari first by its exact name", "safari", [safari, keyword, finder, msafe], ["safari", "kw"]],
    ["saf puts the prefix before any substring", "saf", [msafe, safari], ["safari", "msafe"]],
    ["an exact name beats an exact keyword", "safari", [keyword, safari], ["safari", "kw"]],
    ["the name beats a keyword at the same tier", "we", [row("a", "Zed", { keywords: ["web"] }), row("b", "Webby")], ["b", "a"]],
    ["at one tier, more uses first", "f", [row("a", "Fa", { uses: 1 }), row("b", "Fb", { uses: 9 })], ["b", "a"]],
    ["then names in locale order with numbers by value", "", [row("b", "Item 10"), row("a", "item 9"), row("c", "Élan")], ["c", "a", "b"]],
    ["then ids", "", [row("b", "Same"), row("a", "same")], ["a", "b"]],
  ])("%s", (_, query, rows, expected) => {
    expect(ids(rankRows(rows, query, "openCount"))).toEqual(expected);
  });

  it("orders A to Z without counting uses when sorted alphabetically", () => {
    expect(ids(rankRows([finder, safari, msafe], "", "alphabetical"))).toEqual(["finder", "msafe", "safari"]);
    expect(ids(rankRows([finder, safari, msafe], "", "openCount"))).toEqual(["msafe", "finder", "safari"]);
  });

  it("brings a learned alias first while nothing reaches Prefix, even when it matches nothing", () => {
    const term = row("term", "Terminal", { learnedAliases: ["qq"] });
    expect(ids(rankRows([row("q", "Quick Quit"), term], "QQ", "openCount"))).toEqual(["term", "q"]);
    // With a strong row the learned one needs a match of its own.
    expect(ids(rankRows([row("q", "QQ Player"), term], "qq", "openCount"))).toEqual(["q"]);
  });

  it("puts learned rows first among prefix matches", () => {
    const a = row("a", "Photo Booth", { uses: 50 });
    const b = row("b", "Photos", { learnedAliases: ["ph"] });
    expect(ids(rankRows([a, b], "ph", "openCount"))).toEqual(["b", "a"]);
  });

  it("keeps at most 30 rows", () => {
    const many = Array.from({ length: 45 }, (_, i) => row(`r${i}`, `Row ${i}`));
    expect(rankRows(many, "", "openCount")).toHaveLength(30);
  });
});

const baseSources: RowSources = {
  apps: [],
  commands: [],
  quicklinks: [],
  destinations: [],
  snippets: [],
  desktop: true,
  caffeinate: { known: false },
  pasteAvailable: false,
};

function app(id: string, name: string, extra: Partial<LauncherApp> = {}): LauncherApp {
  return { id, name, aliases: [], learnedAliases: [], path: `/usr/share/applications/${id}.desktop`, uses: 0, ...extra };
}

describe("rows", () => {
  it("finds an app by its bundle identifier only when the query has a full stop", () => {
    const sources = { ...baseSources, apps: [app("code", "Code", { bundleId: "com.example.Code", aliases: ["com.example.Code", "vscode"] })] };
    const find = (query: string) => ids(rankRows(buildRows(query, sources), query, "openCount"));
    expect(find("com.example")).toContain("code");
    expect(find("comexample")).not.toContain("code");
    expect(find("vscode")[0]).toBe("code");
  });

  it("counts opens only for an empty query and lists destinations and snippets only for a typed one", () => {
    const sources = {
      ...baseSources,
      apps: [app("a", "Alpha", { uses: 1234 })],
      commands: [{ id: "clipboard", uses: 1, learnedAliases: [] }],
      destinations: [{ id: "net", name: "Network", keywords: ["wifi"], detail: "System" }],
      snippets: [{ id: "s1", name: "Address" }],
    };
    const empty = buildRows("", sources);
    expect(empty.find((r) => r.id === "a")!.detail).toBe(`${(1234).toLocaleString()} opens`);
    expect(empty.find((r) => r.id === "clipboard")!.detail).toBe("1 open · Text and images");
    expect(empty.some((r) => r.id.startsWith("mac-settings:") || r.id.startsWith("snippet:"))).toBe(false);
    const typed = buildRows("a", sources);
    expect(typed.find((r) => r.id === "a")!.detail).toBe("");
    expect(typed.find((r) => r.id === "snippet:s1")!.detail).toBe("Copy snippet");
    expect(typed.find((r) => r.id === "mac-settings:net")).toMatchObject({ kind: "setting", glyph: "settings" });
  });

  it("turns the processes row into a port search", () => {
    const processes = (query: string) => buildRows(query, baseSources).find((r) => r.id === "processes")!;
    expect(processes("port 3000")).toMatchObject({ name: "Find process on port 3000", action: { kind: "processes", initialQuery: "port 3000" } });
    expect(processes("Port:8080").name).toBe("Find process on Port:8080");
    expect(processes("port x").name).toBe("Kill Process");
    expect(ids(rankRows(buildRows("port 3000", baseSources), "port 3000", "openCount"))[0]).toBe("processes");
  });

  it("leaves out desktop-only tools in a browser, and Caffeinate when the core has none", () => {
    const browser = ids(buildRows("", { ...baseSources, desktop: false }));
    expect(browser).not.toContain("slackchannel");
    expect(browser).not.toContain("caffeinate");
    expect(browser).toContain("calculator");
    expect(ids(buildRows("", { ...baseSources, caffeinate: null }))).not.toContain("caffeinate");
  });

  it("ranks a typed Caffeinate duration first", () => {
    const rows = rankRows(buildRows("caffeinate 2h", baseSources), "caffeinate 2h", "openCount");
    expect(rows[0]).toMatchObject({ name: "Caffeinate for 2 hours", action: { kind: "caffeinate", request: { action: "start", seconds: 7200 } } });
  });
});

describe("stable order while sources load", () => {
  const a = { id: "a" };
  const b = { id: "b" };
  const c = { id: "c" };

  it("keeps the first rows shown for a query and appends later matches", () => {
    const first = keepOrder(null, "x", [b, a], true, 30);
    expect(ids(first.rows as Rankable[])).toEqual(["b", "a"]);
    const later = keepOrder(first.memory, "x", [c, a, b], false, 30);
    expect(later.rows.map((r) => r.id)).toEqual(["b", "a", "c"]);
    const again = keepOrder(later.memory, "x", [a, c, b], false, 30);
    expect(again.rows.map((r) => r.id)).toEqual(["b", "a", "c"]);
  });

  it("forgets the order when the query changes, and remembers nothing once loaded", () => {
    const first = keepOrder(null, "x", [b, a], true, 30);
    expect(keepOrder(first.memory, "xy", [a, b], false, 30)).toEqual({ rows: [a, b], memory: null });
    expect(keepOrder(null, "", [a], true, 30).memory).toBeNull();
  });
});
