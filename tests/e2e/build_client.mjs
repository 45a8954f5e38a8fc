// Builds the page-side client (web/src/desktop/bridge.ts) as one classic
// script, so end-to-end tests can put the real client into a page of the
// application's own origin.
//   node build_client.mjs <web folder> <output file>
import { createRequire } from "node:module";
import { basename, dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [web, output] = process.argv.slice(2).map((p) => resolve(p));
const require = createRequire(join(web, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
await build({
  root: web,
  configFile: false,
  logLevel: "warn",
  build: {
    outDir: dirname(output),
    emptyOutDir: false,
    minify: false,
    lib: { entry: join(web, "src/desktop/bridge.ts"), formats: ["iife"], name: "KovaDesktop", fileName: () => basename(output) },
  },
});
