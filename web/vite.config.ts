import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { buildDefines } from "./build-defines.ts";

// The build output is embedded into the program and served from its own
// page scheme under a content-security policy that admits scripts by hash
// and inline styles by nonce only. So: no inlined data: assets, no inline
// scripts, plain ES modules.
export default defineConfig({
  plugins: [react()],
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
    chunkSizeWarningLimit: 1000,
  },
});
