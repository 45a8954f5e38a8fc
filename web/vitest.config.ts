import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { buildDefines } from "./build-defines.ts";

export default defineConfig({
  plugins: [react()],
  // Tests see the defaults, whatever the environment says.
  define: buildDefines({}),
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // Several builds share this machine; a cold first render can take seconds.
    testTimeout: 20_000,
    // Style sheets stay out of the test DOM, but their text can be read.
    css: { include: [/\.css\?raw$/] },
  },
});
