/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFileSync } from "node:fs";
import { relative } from "node:path";
import { buildSettings } from "./config/settings.mjs";

const pkg = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8"));
const settings = buildSettings(process.env);
const webRoot = new URL("./web/", import.meta.url).pathname;

/** Writes .vite/modules.json: each script's source modules, for the tests of what a page loads. */
const moduleMap = {
  name: "module-map",
  generateBundle(_: unknown, bundle: Record<string, { type: string; modules?: Record<string, unknown> }>) {
    const map: Record<string, string[]> = {};
    for (const [file, out] of Object.entries(bundle)) {
      if (out.type === "chunk") map[file] = Object.keys(out.modules ?? {}).map((id) => relative(webRoot, id));
    }
    this.emitFile({ type: "asset", fileName: ".vite/modules.json", source: JSON.stringify(map) });
  },
} satisfies Plugin;

export default defineConfig({
  root: "web",
  base: "/",
  publicDir: "public",
  plugins: [react(), tailwindcss(), moduleMap],
  define: {
    __APP_VERSION__: JSON.stringify(pkg.version),
    __NYSK_SETTINGS__: JSON.stringify(settings),
  },
  server: { port: 1420, strictPort: true, host: "localhost" },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    // `app` holds the page's shared services for scripts run in a page; the page loads only index
    rolldownOptions: {
      input: { index: "web/index.html", app: "web/app.ts" },
      preserveEntrySignatures: "exports-only",
    },
  },
  test: {
    root: ".",
    include: ["web/**/*.test.{ts,tsx}"],
    // bench/ holds the program's own benchmark drivers, run by scripts/bench-all.sh.
    benchmark: { include: ["web/**/*.bench.{ts,tsx}"] },
    environment: "jsdom",
    setupFiles: ["web/test-setup.ts"],
    // A hang guard, not a speed check: a loaded machine may take several seconds for one test.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
