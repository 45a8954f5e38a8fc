// @vitest-environment node
// The production build: every window loads the entry bundle, so the
// views' code and style sheets must stay out of it and arrive only with the
// view that needs them.

import { beforeAll, describe, expect, it } from "vitest";
import { build, type Rollup } from "vite";

type Output = Rollup.OutputChunk | Rollup.OutputAsset;

const webRoot = decodeURIComponent(new URL("..", import.meta.url).pathname);
// The front end has no Node type declarations; the environment is all this needs.
const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
const TOUR_MARKERS = ["Kova on your Mac", "strata-tour", "welcome_session_status", "begin_login"];
const IDENTIFIER = "org.example.entry-check";

let files: Map<string, Output>;

/** Runs `work` with the environment changed as given, then puts it back. */
async function withEnvironment<T>(changes: Record<string, string>, work: () => Promise<T>): Promise<T> {
  const previous = Object.fromEntries(Object.keys(changes).map((key) => [key, env[key]]));
  Object.assign(env, changes);
  try {
    return await work();
  } finally {
    for (const [key, value] of Object.entries(previous)) {
      if (value === undefined) delete env[key];
      else env[key] = value;
    }
  }
}

beforeAll(async () => {
  // Built as the program's build does it (production React), with an
  // identifier of its own to show that the build's setting arrives.
  const result = await withEnvironment({ KOVA_IDENTIFIER: IDENTIFIER, NODE_ENV: "production" }, () =>
    build({ root: webRoot, logLevel: "silent", build: { write: false } }),
  );
  const outputs = (Array.isArray(result) ? result : [result]) as Rollup.RollupOutput[];
  files = new Map(outputs.flatMap((output) => output.output.map((file) => [file.fileName, file] as const)));
}, 120_000);

const chunks = () => [...files.values()].filter((file): file is Rollup.OutputChunk => file.type === "chunk");
const text = (name: string) => {
  const file = files.get(name);
  if (!file) throw new Error(`no ${name} in the build output`);
  return file.type === "chunk" ? file.code : String(file.source);
};

/** The entry chunk and everything it imports statically: what every window fetches. */
function entryClosure(): Rollup.OutputChunk[] {
  const entries = chunks().filter((chunk) => chunk.isEntry);
  expect(entries).toHaveLength(1);
  const seen = new Map<string, Rollup.OutputChunk>();
  const visit = (chunk: Rollup.OutputChunk) => {
    if (seen.has(chunk.fileName)) return;
    seen.set(chunk.fileName, chunk);
    for (const name of chunk.imports) visit(files.get(name) as Rollup.OutputChunk);
  };
  visit(entries[0]!);
  return [...seen.values()];
}

describe("the built entry bundle", () => {
  it("does not contain the welcome tour's code or styles", () => {
    const closure = entryClosure();
    for (const chunk of closure) {
      const found = TOUR_MARKERS.filter((marker) => chunk.code.includes(marker));
      expect(found, `tour code in ${chunk.fileName}`).toEqual([]);
      for (const sheet of chunk.viteMetadata?.importedCss ?? []) {
        expect(/strata-tour|desktop-shell/.test(text(sheet)), `view styles in ${sheet}`).toBe(false);
      }
    }
  });

  it("leaves the tour to a module loaded on demand, which carries the build's identifier", () => {
    const tour = chunks().filter((chunk) => chunk.code.includes("Kova on your Mac"));
    expect(tour).toHaveLength(1);
    expect(tour[0]!.isDynamicEntry).toBe(true);
    expect(tour[0]!.code).toContain(IDENTIFIER);
    expect(tour[0]!.code).not.toContain("com.kova.native");
    const [entry] = entryClosure();
    expect(entry!.dynamicImports).toContain(tour[0]!.fileName);
  });

  it("has the page load the entry alone", () => {
    const page = text("index.html");
    const scripts = [...page.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)].map((match) => match[1]);
    const [entry] = entryClosure();
    expect(scripts).toEqual([`/${entry!.fileName}`]);
    // The bundler's own helpers, which the entry shares with lazily loaded
    // libraries, are the one chunk the page may preload beside it.
    const preloads = [...page.matchAll(/<link\b[^>]*\bmodulepreload\b[^>]*\bhref="([^"]+)"/g)].map((match) => match[1]);
    for (const href of preloads) expect(href).toMatch(/^\/assets\/rolldown-runtime-[\w-]+\.js$/);
  });

  it("emits the shell sheet on its own, for the shell views to load", () => {
    const sheets = [...files.keys()].filter((name) => /^assets\/shell-[\w-]+\.css$/.test(name));
    expect(sheets).toHaveLength(1);
    expect(text(sheets[0]!)).toContain(".desktop-shell");
    const [entry] = entryClosure();
    expect(entry!.code).toContain(`/${sheets[0]}`);
  });
});
