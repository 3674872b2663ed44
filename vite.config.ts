/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFileSync } from "node:fs";
import { buildSettings } from "./config/settings.mjs";

const pkg = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8"));
const settings = buildSettings(process.env);

export default defineConfig({
  root: "web",
  base: "/",
  publicDir: "public",
  plugins: [react(), tailwindcss()],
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
    // the main script exports its shared services for lazily loaded chunks
    rolldownOptions: {
      input: { index: "web/index.html", app: "web/main.tsx" },
      preserveEntrySignatures: "exports-only",
    },
  },
  test: {
    root: ".",
    include: ["web/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    setupFiles: ["web/test-setup.ts"],
    // A hang guard, not a speed check: a loaded machine may take several seconds for one test.
    testTimeout: 60_000,
  },
});
