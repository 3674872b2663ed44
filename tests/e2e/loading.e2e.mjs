// What each window's page loads: the mini bar and the focus window leave the planner's views, the
// desktop shell and the chat unloaded; the main window loads them, but not the code only a chat
// turn runs, nor the note editor, which comes with the first opened item. The build's module map
// (dist/.vite/modules.json) names the source modules of every script. And what the main page has
// drawn when it marks its first commit and its stores loaded, and when it asks for its start script.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const screens = join(here, "../../build/screens");

// Source folders and modules only the main window needs.
const MAIN_ONLY = {
  shell: "shell/desk/",
  today: "planner/today/",
  calendar: "planner/calendar/",
  goals: "planner/goals/",
  reminders: "planner/reminders/",
  chat: "assistant/",
  settings: "data/settings/",
  sync: "data/sync/",
  attachments: "attachments/",
  onboarding: "shell/onboarding/",
  focusPage: "focus/FocusView.tsx",
  focus: "focus/",
};

// Modules a chat turn loads when it starts (the agent, its session, the tools and their schemas).
const TURN_ONLY = [
  "@sinclair/typebox/",
  "assistant/tools/",
  "assistant/agent.ts",
  "assistant/session.ts",
  "assistant/checkArgs.ts",
];
// The item detail's note editor.
const NOTE_EDITOR = ["@codemirror/", "planner/detail/note/"];
const sourceOf = (module) => module.replace(/^(\.\.\/)*node_modules\//, "");

/** Opens the page at `hash`, waits for `ready`, and answers the paths of every script it requests. */
async function scriptsOf(context, newPage, hash, ready) {
  const scripts = new Set();
  const onRequest = (req) => {
    if (req.resourceType() === "script") scripts.add(new URL(req.url()).pathname.slice(1));
  };
  context.on("request", onRequest);
  const page = await newPage(hash);
  await page.locator(ready).first().waitFor();
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return { page, scripts, stop: () => context.off("request", onRequest) };
}

const ALL = Object.keys(MAIN_ONLY);
const WINDOWS = [
  // hash, ready, main-only code it must not load, main-only code it must load
  ["#/mini", ".mini-input", ALL, []],
  ["#/focus-mini", ".focus-mini-card", ALL.filter((k) => k !== "focus"), ["focus"]],
  ["", '[data-testid="today-workspace"]', [], ["shell", "today", "chat", "settings"]],
];

export const tests = [
  {
    name: "the mini bar and the focus window load none of the main window's views and stores, no window a turn's code, main no note editor",
    contextOptions: { viewport: { width: 656, height: 400 }, locale: "zh-CN", timezoneId: "Asia/Shanghai" },
    async run({ newPage, context }) {
      const modules = JSON.parse(readFileSync(join(here, "../../dist/.vite/modules.json"), "utf8"));
      mkdirSync(screens, { recursive: true });
      for (const [hash, ready, never, always] of WINDOWS) {
        const { page, scripts, stop } = await scriptsOf(context, newPage, hash, ready);
        const loadedNow = () => [...scripts].flatMap((file) => modules[file] ?? []);
        const loaded = loadedNow();
        const name = hash || "main";
        assert.ok(loaded.includes("main.tsx"), name + " loads the page's entry: " + [...scripts]);
        for (const label of never) {
          const found = loaded.filter((m) => m.startsWith(MAIN_ONLY[label]));
          assert.deepEqual(found, [], name + " loads the " + label + " code");
        }
        for (const label of always) {
          assert.ok(loaded.some((m) => m.startsWith(MAIN_ONLY[label])), name + " loads the " + label + " code");
        }
        const turnCode = loaded.filter((m) => TURN_ONLY.some((path) => sourceOf(m).startsWith(path)));
        assert.deepEqual(turnCode, [], name + " loads the code of a chat turn before any turn");
        if (!hash) {
          // The other pages' code is preloaded after the first frame; the note editor is still not.
          await page.waitForFunction(() => performance.getEntriesByName("nysk:first-render").length > 0);
          await page.waitForLoadState("networkidle");
          const all = loadedNow();
          assert.ok(all.some((m) => m.startsWith(MAIN_ONLY.reminders)), "main preloads the reminders page");
          const editor = all.filter((m) => NOTE_EDITOR.some((path) => sourceOf(m).startsWith(path)));
          assert.deepEqual(editor, [], "main loads the note editor before an item is opened");
        }
        stop();
        if (hash) await page.screenshot({ path: join(screens, "window-page" + hash.replace(/[#/]+/g, "-") + ".png") });
        await page.close();
      }
    },
  },
  {
    name: "the main page's first commit draws the page shown first, and its stores-loaded mark comes with the drawn page",
    contextOptions: { viewport: { width: 1500, height: 760 }, locale: "zh-CN", timezoneId: "Asia/Shanghai" },
    async run({ newPage, context }) {
      // What the page holds at the moment of each start-up mark.
      await context.addInitScript(() => {
        const seen = (window.__atMark = {});
        const mark = performance.mark.bind(performance);
        performance.mark = (name, ...rest) => {
          seen[name] = !!document.querySelector('[data-testid="today-workspace"]');
          return mark(name, ...rest);
        };
      });
      const page = await newPage("");
      await page.waitForFunction(() => performance.getEntriesByName("nysk:stores-loaded").length > 0);
      const seen = await page.evaluate(() => window.__atMark);
      assert.equal(seen["nysk:mounted"], true, "the first commit draws the today workspace");
      assert.equal(seen["nysk:stores-loaded"], true, "stores-loaded is marked with the workspace drawn");
      mkdirSync(screens, { recursive: true });
      await page.screenshot({ path: join(screens, "window-page-main-stores-loaded.png") });
      await page.close();
    },
  },
  {
    name: "uncomposited, the main page asks for the rest of its code after its first frame, and without frames after a while",
    contextOptions: { viewport: { width: 1500, height: 760 }, locale: "zh-CN", timezoneId: "Asia/Shanghai" },
    async run({ newPage, context }) {
      const storesLoaded = () => performance.getEntriesByName("nysk:stores-loaded").length > 0;
      const drawn = await newPage("");
      await drawn.waitForFunction(storesLoaded);
      const [frame, asked] = await drawn.evaluate(() => [
        performance.getEntriesByName("nysk:first-frame")[0]?.startTime,
        performance.getEntriesByType("resource").find((e) => /\/assets\/main-start-[^/]*\.js$/.test(e.name))?.startTime,
      ]);
      assert.ok(frame !== undefined && asked !== undefined, "the first frame and the start script: " + [frame, asked]);
      assert.ok(asked >= frame, "the start script was asked for " + (frame - asked).toFixed(1) + " ms before the first frame");
      mkdirSync(screens, { recursive: true });
      await drawn.screenshot({ path: join(screens, "window-page-main-after-first-frame.png") });
      await drawn.close();

      // A window that draws no frame (minimised at start): its animation frames never come.
      await context.addInitScript(() => {
        window.requestAnimationFrame = () => 0;
      });
      const blank = await newPage("");
      await blank.waitForFunction(storesLoaded, null, { polling: 50 });
      assert.equal(await blank.evaluate(() => performance.getEntriesByName("nysk:first-frame").length), 0);
      assert.ok(await blank.locator('[data-testid="today-workspace"]').count(), "the workspace is drawn");
      await blank.screenshot({ path: join(screens, "window-page-main-no-frames.png") });
      await blank.close();
    },
  },
];
