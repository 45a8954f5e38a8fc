import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The build output is embedded into the program and served from its own
// page scheme under a content-security policy that admits scripts by hash
// and inline styles by nonce only. So: no inlined data: assets, no inline
// scripts, plain ES modules.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
    target: "es2022",
    reportCompressedSize: false,
  },
});
