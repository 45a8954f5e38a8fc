import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { buildDefines } from "./build-defines.ts";
import { patchCanvasLibrary, unappliedPatches } from "./src/capture/canvasLibraryPatches.ts";

// The drawing canvas loads its fonts from the application's own files under
// /excalidraw/fonts/. The hand-drawn CJK font is left out: the application
// does not carry it.
function canvasFonts(): Plugin {
  const root = "node_modules/@excalidraw/excalidraw/dist/prod/fonts";
  const files = (dir: string): string[] =>
    readdirSync(dir).flatMap((name) => {
      const path = join(dir, name);
      return statSync(path).isDirectory() ? files(path) : [path];
    });
  return {
    name: "kova-canvas-fonts",
    apply: "build",
    generateBundle() {
      for (const path of files(root)) {
        const name = relative(root, path);
        if (name.startsWith("Xiaolai")) continue;
        this.emitFile({ type: "asset", fileName: `excalidraw/fonts/${name}`, source: readFileSync(path) });
      }
    },
  };
}

// The drawing library's modules with the application's changes (fonts from
// the files above only, no inline styles the page policy refuses, the
// capture editor's arrows).
function canvasLibrary(): Plugin {
  const applied = new Map<string, number>();
  const captureMarks = fileURLToPath(new URL("./src/capture/captureMarks.ts", import.meta.url));
  return {
    name: "kova-canvas-library",
    apply: "build",
    transform(code, id) {
      if (!/[\\/]@excalidraw[\\/]excalidraw[\\/]dist[\\/]/.test(id)) return null;
      return { code: patchCanvasLibrary(code, applied, captureMarks), map: null };
    },
    generateBundle() {
      const missing = unappliedPatches(applied);
      if (missing.length) this.error(`the drawing library has changed: ${missing.join("; ")}`);
    },
  };
}

// The build output is embedded into the program and served from its own
// page scheme under a content-security policy that admits scripts by hash
// and inline styles by nonce only. So: no inlined data: assets, no inline
// scripts, plain ES modules.
export default defineConfig({
  plugins: [react(), canvasFonts(), canvasLibrary()],
  define: buildDefines(),
  base: "/",
  // Development runs load the front end from this address instead of the
  // embedded files.
  // The shortcut catalogue is the core's data file in config/; the
  // development server may read that folder too.
  server: { host: "127.0.0.1", port: 1421, strictPort: true, fs: { allow: [".", "../config"] } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
    target: "es2022",
    reportCompressedSize: false,
    // The launcher calculator's expression library is one module of about
    // 650 kB, loaded on its own when the launcher has shown.
    // The drawing canvas library brings one shared chunk of about 1.8 MB,
    // loaded only with Draw and the capture editor.
    chunkSizeWarningLimit: 2000,
  },
});
