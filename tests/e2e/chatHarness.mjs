// Builds the whole front end with a running cloud fake's address as its cloud base and serves it.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { serveDir } from "./plannerHarness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const out = join(repo, "build", "e2e-chat-app");

/** The app's address; `appModule` is its main script for `loadApp`. */
export async function cloudAppUrl(cloudBase) {
  const { build } = await import("vite");
  const { buildSettings } = await import(join(repo, "config", "settings.mjs"));
  const result = await build({
    configFile: join(repo, "vite.config.ts"),
    logLevel: "warn",
    define: { __NYSK_SETTINGS__: JSON.stringify({ ...buildSettings(process.env), cloudBase }) },
    build: { outDir: out, emptyOutDir: true },
  });
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((r) => r.output ?? []);
  const app = outputs.find((o) => o.type === "chunk" && o.isEntry && o.name === "app");
  return { url: await serveDir(out), appModule: app ? "/" + app.fileName : null };
}
