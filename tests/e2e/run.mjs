// Browser-mode tests: serves the built page (dist/, from `npx vite build`) on loopback and
// runs every *.e2e.mjs file's exported tests in Debian's chromium.
import { existsSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, findChromium, serve } from "./server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const dist = resolve(here, "../../dist");

if (!existsSync(join(dist, "index.html"))) {
  console.error("[e2e] dist/index.html missing: run `npx vite build` first");
  process.exit(2);
}
const appChunk = readdirSync(join(dist, "assets")).find((f) => /^app-.*\.js$/.test(f));

const server = await serve(dist);
const baseUrl = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: CHROMIUM_ARGS,
});

const only = process.argv[2];
const files = readdirSync(here)
  .filter((f) => f.endsWith(".e2e.mjs"))
  .sort();
let passed = 0;
let failed = 0;
try {
  for (const file of files) {
    const { tests } = await import(pathToFileURL(join(here, file)).href);
    for (const t of tests ?? []) {
      const label = `${file} › ${t.name}`;
      if (only && !label.includes(only)) continue;
      const context = await browser.newContext(t.contextOptions ?? {});
      const errors = [];
      const newPage = async (hash = "") => {
        const page = await context.newPage();
        page.on("pageerror", (err) => errors.push(String(err)));
        await page.goto(baseUrl + hash);
        return page;
      };
      try {
        await t.run({ newPage, baseUrl, appModule: appChunk ? "/assets/" + appChunk : null, context });
        if (errors.length) throw new Error("page errors: " + errors.join("; "));
        passed++;
        console.log("ok   " + label);
      } catch (err) {
        failed++;
        console.log("FAIL " + label + "\n     " + String(err?.stack ?? err).split("\n").join("\n     "));
      } finally {
        await context.close();
      }
    }
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
