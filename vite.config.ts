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

/**
 * Preloads the page font's Latin face, which the labels of the first frame's rail take their line
 * box from. A font still loading at the first layout holds a composited page's first frame back,
 * and without compositing its arrival lays the page out again.
 */
const preloadFirstFrameFont = {
  name: "preload-first-frame-font",
  apply: "build",
  transformIndexHtml: {
    order: "post",
    handler(_html, ctx) {
      const face = Object.values(ctx.bundle ?? {}).find((f) => /\/nunito-latin-wght-normal-[\w-]+\.woff2$/.test(f.fileName));
      if (!face) throw new Error("the page font's Latin face is missing from the build");
      const attrs = { rel: "preload", href: "/" + face.fileName, as: "font", type: "font/woff2", crossorigin: "" };
      return [{ tag: "link", attrs, injectTo: "head" }];
    },
  },
} satisfies Plugin;

// What the main window's first commit draws beyond its records and shell: the page shown first
// and the rail's search button, each imported lazily by the planner's record.
const MAIN_FIRST_VIEWS = ["planner/today/TodayWorkspace.tsx", "planner/search/GlobalSearch.tsx"];

/**
 * Three scripts for the windows' start instead of the dozens of small shared chunks their imports
 * otherwise split into: each script is a request through the shell's scheme, and at start the
 * requests cost more than the bytes. `boot` holds what the entry imports (every window's first
 * frame waits for it), `focus` the focus window's records, `main` what the main window imports
 * lazily before its first commit (the records of `web/subsystems.ts`, the shell of `web/main.tsx`,
 * the first views); each takes the imports of its roots that an earlier one has not.
 */
function startChunks() {
  const roots = { boot: new Set<string>(), focus: new Set([webRoot + "focus/wiring.ts"]), main: new Set<string>() };
  const plugin = {
    name: "start-chunks",
    buildEnd() {
      const info = (path: string) => this.getModuleInfo(webRoot + path);
      roots.boot = new Set(info("main.tsx")?.importedIds);
      roots.main = new Set([
        ...(info("subsystems.ts")?.dynamicallyImportedIds ?? []),
        ...(info("main.tsx")?.dynamicallyImportedIds ?? []),
        ...MAIN_FIRST_VIEWS.map((path) => webRoot + path),
      ]);
    },
  } satisfies Plugin;
  const groups = (["boot", "focus", "main"] as const).map((name, i) => ({
    name: name + "-start",
    priority: 3 - i,
    test: (id: string) => roots[name].has(id),
  }));
  return { plugin, groups };
}
const startChunk = startChunks();

export default defineConfig({
  root: "web",
  base: "/",
  publicDir: "public",
  plugins: [react(), tailwindcss(), moduleMap, startChunk.plugin, preloadFirstFrameFont],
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
      output: { codeSplitting: { groups: startChunk.groups } },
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
