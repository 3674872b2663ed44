// Builds the account harness page (tests/e2e/account-harness) over a running cloud fake and serves it.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { serveDir } from "./plannerHarness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const out = join(repo, "build", "e2e-account-harness");

/** Builds the harness with the fake's address as the cloud base and answers the page's address. */
export async function accountHarnessUrl(cloudBase) {
  const { build } = await import("vite");
  const { buildSettings } = await import(join(repo, "config", "settings.mjs"));
  await build({
    configFile: join(repo, "vite.config.ts"),
    root: join(here, "account-harness"),
    base: "/",
    logLevel: "warn",
    define: { __NYSK_SETTINGS__: JSON.stringify({ ...buildSettings(process.env), cloudBase }) },
    build: {
      outDir: out,
      emptyOutDir: true,
      rolldownOptions: {
        input: { index: join(here, "account-harness", "index.html") },
        preserveEntrySignatures: false,
      },
    },
  });
  return serveDir(out);
}
