// Browser-mode tests: serves the built page (dist/, from `npx vite build`) on loopback and
// runs every *.e2e.mjs file's exported tests in Debian's chromium.
import { createReadStream, existsSync, readdirSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { delimiter, dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const dist = resolve(here, "../../dist");
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".json": "application/json",
  ".png": "image/png",
};

function findChromium() {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    const candidate = join(dir, "chromium");
    if (dir && existsSync(candidate)) return candidate;
  }
  return "/usr/bin/chromium";
}

function serve(root) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname);
    let file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    if (!existsSync(file) || statSync(file).isDirectory()) file = join(root, "index.html");
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

if (!existsSync(join(dist, "index.html"))) {
  console.error("[e2e] dist/index.html missing: run `npx vite build` first");
  process.exit(2);
}
const appChunk = readdirSync(join(dist, "assets")).find((f) => /^app-.*\.js$/.test(f));

const server = await serve(dist);
const baseUrl = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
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
