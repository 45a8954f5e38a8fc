// The root search's work for one keystroke, timed over many keystrokes:
// building the rows of 2,000 applications, the tools and 100 quicklinks,
// ranking them, keeping the shown order and trying the calculator, which
// is what the page recomputes each time the query changes.

import { loadCalculator } from "../../web/src/launcher/root/calculator";
import { rankRows, MAX_ROWS } from "../../web/src/launcher/root/rank";
import { appRowVariants, buildRows, type RowSources } from "../../web/src/launcher/root/rows";
import { keepOrder, type OrderMemory } from "../../web/src/launcher/root/stableOrder";
import type { LauncherApp } from "../../web/src/launcher/types";

declare const test: (name: string, body: () => Promise<void>) => void;

// A deterministic generator, so every run ranks the same catalogue.
function generator(seed: number) {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

const WORDS = ["Studio", "Code", "Photo", "Music", "Mail", "Notes", "Terminal", "Office", "Writer", "Player", "Viewer", "Editor",
  "Manager", "Monitor", "Settings", "Browser", "Chat", "Calendar", "Maps", "Archive", "Draw", "Paint", "Sound", "Video"];

function catalogue(count: number): LauncherApp[] {
  const random = generator(7);
  const pick = () => WORDS[Math.floor(random() * WORDS.length)]!;
  return Array.from({ length: count }, (_, i) => {
    const name = `${pick()} ${pick()}${i % 7 === 0 ? ` ${i}` : ""}`;
    const id = `app-${i}`;
    return {
      id,
      name,
      bundleId: `org.example.${id}`,
      aliases: [`org.example.${id}`, `${id}.desktop`, name.toLowerCase().replace(/ /g, "-")],
      learnedAliases: i % 50 === 0 ? [`l${i}`] : [],
      path: `/usr/share/applications/${id}.desktop`,
      uses: Math.floor(random() * 500),
    };
  });
}

const sources: RowSources = {
  apps: catalogue(2_000),
  commands: [{ id: "clipboard", uses: 12, learnedAliases: [] }],
  quicklinks: Array.from({ length: 100 }, (_, i) => ({ id: `q${i}`, name: `Project ${i} board`, target: `https://example.com/p/${i}` })),
  destinations: [],
  snippets: [],
  desktop: true,
  caffeinate: { known: true, on: false },
  pasteAvailable: false,
};

const TYPED = ["visual studio code", "terminal", "photo editor 14", "mail", "org.example.app-1999", "zzzz", "20% of 150", "caffeinate 2h", "sfri", "port 3000"];

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

test("per-keystroke root search over 2,000 applications", async () => {
  const calculate = await loadCalculator();
  const times: number[] = [];
  // Like the page: application rows are made once per app list and query
  // shape; every opening reloads the list, so each round starts afresh.
  let appsFor = appRowVariants(sources.apps);
  const keystroke = (query: string, memory: OrderMemory | null) => {
    const rows = buildRows(query, sources, appsFor(query));
    const remembered = memory?.query === query ? new Set(memory.ids) : undefined;
    const ranked = rankRows(rows, query, "openCount", MAX_ROWS, remembered);
    // The order is remembered while saved results load; here they never finish.
    const shown = keepOrder(memory, query, ranked, true, MAX_ROWS);
    calculate(query);
    return shown.memory;
  };
  // Warm-up: the engine compiles the hot paths first.
  for (let round = 0; round < 3; round++) for (const text of TYPED) for (let i = 0; i <= text.length; i++) keystroke(text.slice(0, i), null);
  for (let round = 0; round < 10; round++) {
    appsFor = appRowVariants(sources.apps.slice());
    for (const text of TYPED) {
      let memory: OrderMemory | null = null;
      for (let i = 0; i <= text.length; i++) {
        const start = performance.now();
        memory = keystroke(text.slice(0, i), memory);
        times.push(performance.now() - start);
      }
    }
  }
  times.sort((a, b) => a - b);
  const rows = buildRows("", sources).length;
  console.log(
    `launcher root search: ${rows} rows, ${times.length} keystrokes · ` +
      `p50 ${percentile(times, 50).toFixed(2)} ms · p95 ${percentile(times, 95).toFixed(2)} ms · max ${times.at(-1)!.toFixed(2)} ms`,
  );
});
