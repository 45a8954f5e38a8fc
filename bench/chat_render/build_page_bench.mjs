// Builds page_bench.tsx (with React and the reply renderer, production
// mode) into one classic script that defines KovaReplyBench.run().
//   node build_page_bench.mjs <web folder> <output file>
import { createRequire } from "node:module";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const [web, output] = process.argv.slice(2).map((p) => resolve(p));
const require = createRequire(join(web, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const here = dirname(fileURLToPath(import.meta.url));
const modules = join(web, "node_modules");
await build({
  root: web,
  configFile: false,
  logLevel: "warn",
  mode: "production",
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  resolve: { alias: [{ find: /^(react|react-dom)(\/.*)?$/, replacement: `${modules}/$1$2` }] },
  oxc: { jsx: { runtime: "automatic", importSource: `${modules}/react` } },
  build: {
    outDir: dirname(output),
    emptyOutDir: false,
    minify: false,
    lib: { entry: join(here, "page_bench.tsx"), formats: ["iife"], name: "KovaReplyBench", fileName: () => basename(output) },
  },
});
