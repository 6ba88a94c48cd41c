import { defineConfig, type Plugin } from "vite";

// The version the build was made for, beside the page: the host's version when built by CMake.
function versionFile(): Plugin {
  return {
    name: "lumbara-version",
    generateBundle() {
      const version = process.env.LUMBARA_VERSION ?? "0.0.0-dev";
      this.emitFile({ type: "asset", fileName: "version.json", source: JSON.stringify({ version }) + "\n" });
    },
  };
}

export default defineConfig({
  plugins: [versionFile()],
  oxc: { jsx: { runtime: "automatic", importSource: "preact" } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The host serves these files from memory; one chunk per entry keeps the table small.
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
});
