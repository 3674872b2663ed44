// Each window's page in browser mode: the scripts it loads (bytes, raw and gzip) and its time from
// navigation start to its root's first commit, the mini bar's and the focus window's as ratios to
// the main window's in the same run.
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, findChromium, serve } from "../tests/e2e/server.mjs";

const dist = resolve(dirname(fileURLToPath(import.meta.url)), "../dist");
const RUNS = Number(process.env.NYSK_BENCH_RUNS ?? 5);
const WINDOWS = [
  // name, hash, what shows once the page has mounted
  ["main", "", "nav.rail"],
  ["mini", "#/mini", ".mini-input"],
  ["focus", "#/focus-mini", ".focus-mini-card"],
];
const AIMS = { mini: { bytes: 0.35, mounted: 0.6 }, focus: { bytes: 0.5, mounted: 0.8 } };

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function load(browser, baseUrl, hash, ready) {
  const context = await browser.newContext({ viewport: { width: 1500, height: 760 }, locale: "zh-CN" });
  const scripts = new Set();
  context.on("request", (req) => {
    if (req.resourceType() === "script") scripts.add(new URL(req.url()).pathname);
  });
  const page = await context.newPage();
  await page.goto(baseUrl + hash);
  await page.locator(ready).first().waitFor({ state: "attached" });
  const mounted = await page.evaluate(() => performance.getEntriesByName("nysk:mounted")[0]?.startTime ?? null);
  await context.close();
  if (mounted === null) throw new Error("the page at " + (hash || "/") + " marked no mount");
  return { scripts: [...scripts], mounted };
}

function sizes(scripts) {
  let raw = 0;
  let gzip = 0;
  for (const path of scripts) {
    const bytes = readFileSync(join(dist, path));
    raw += bytes.length;
    gzip += gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gzip, files: scripts.length };
}

const server = await serve(dist);
const baseUrl = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: findChromium(), args: CHROMIUM_ARGS });
try {
  const rows = {};
  for (const [name] of WINDOWS) rows[name] = { mounted: [] };
  // Interleaved, so that a busy moment of the machine falls on every window alike.
  for (let i = 0; i < RUNS; i++) {
    for (const [name, hash, ready] of WINDOWS) {
      const { scripts, mounted } = await load(browser, baseUrl, hash, ready);
      rows[name].mounted.push(mounted);
      rows[name].size ??= sizes(scripts);
    }
  }
  console.log("window pages in browser mode (%d loads each, medians):", RUNS);
  for (const [name] of WINDOWS) {
    const { size, mounted } = rows[name];
    console.log(
      "  %s scripts %s B (gzip %s B) in %d files; mounted %s ms after navigation start",
      name.padEnd(6),
      String(size.raw).padStart(9),
      String(size.gzip).padStart(8),
      size.files,
      median(mounted).toFixed(1).padStart(7),
    );
  }
  const main = rows.main;
  for (const [name, aim] of Object.entries(AIMS)) {
    const r = rows[name];
    console.log(
      "  %s / main: scripts ratio %s (aim <= %s), mounted ratio %s (aim <= %s)",
      name.padEnd(6),
      (r.size.raw / main.size.raw).toFixed(2),
      aim.bytes.toFixed(2),
      (median(r.mounted) / median(main.mounted)).toFixed(2),
      aim.mounted.toFixed(2),
    );
  }
} finally {
  await browser.close();
  server.close();
}
