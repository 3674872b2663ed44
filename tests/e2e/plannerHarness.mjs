// Builds the planner harness page (tests/e2e/planner-harness) once per run and serves it on loopback.
import { createReadStream, existsSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { mkdirSync } from "node:fs";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const outOf = (name) => join(repo, "build", "e2e-" + name);
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
};

const served = new Map();

async function buildHarness(name) {
  const { build } = await import("vite");
  await build({
    configFile: join(repo, "vite.config.ts"),
    root: join(here, name),
    base: "/",
    logLevel: "warn",
    build: {
      outDir: outOf(name),
      emptyOutDir: true,
      rolldownOptions: { input: { index: join(here, name, "index.html") }, preserveEntrySignatures: false },
    },
  });
}

/** Serves a built folder on loopback; unknown paths get its index page. */
export function serveDir(root) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname);
    let file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) return void res.writeHead(403).end();
    if (!existsSync(file) || statSync(file).isDirectory()) file = join(root, "index.html");
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  server.unref();
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(`http://127.0.0.1:${server.address().port}/`)));
}

/** The address of a harness page (a folder beside this file), building it on first use. */
export async function harnessUrl(name = "planner-harness") {
  if (!served.has(name))
    served.set(
      name,
      buildHarness(name).then(() => serveDir(outOf(name))),
    );
  return served.get(name);
}

/** Opens a page with the named view mounted over the seed. */
export async function openView(context, view, seed, viewport = { width: 1100, height: 760 }) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
  await page.goto(await harnessUrl());
  await page.waitForFunction(() => !!window.__harness);
  await page.evaluate(({ view, seed }) => window.__harness.mount(view, seed), { view, seed });
  page.harnessErrors = errors;
  return page;
}

/** Saves a screenshot under build/screens/. */
export async function screen(page, name) {
  const dir = join(repo, "build", "screens");
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, name + ".png") });
}
