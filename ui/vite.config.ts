import { defineConfig } from "vite";

export default defineConfig({
  oxc: { jsx: { runtime: "automatic", importSource: "preact" } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The host serves these files from memory; one chunk per entry keeps the table small.
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
});
