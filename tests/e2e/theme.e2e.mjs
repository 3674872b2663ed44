import assert from "node:assert/strict";
import { loadApp, readTokens } from "./helpers.mjs";

const NAMES = ["--page", "--paper", "--btn", "--color-panel", "--color-bg", "--color-accent-hover", "--shadow-card", "--fm-tomato"];
const LIGHT = {
  "--page": "#f1f3f7",
  "--paper": "#fff",
  "--btn": "#3d5bc4",
  "--color-panel": "#f4f6fa",
  "--color-bg": "#fff",
  "--color-accent-hover": "#344ea9",
  "--shadow-card": "0 1px 2px #1a22300f, 0 4px 14px #1a22300d",
  "--fm-tomato": "#e5533d",
  bodyBackground: "rgb(241, 243, 247)",
  bodyColor: "rgb(26, 34, 48)",
};
const DARK = {
  "--page": "#0f1115",
  "--paper": "#1b1f27",
  "--btn": "#7b8ff0",
  "--color-panel": "#191d24",
  "--color-bg": "#1b1f27",
  "--color-accent-hover": "#a8b2ff",
  "--shadow-card": "0 1px 2px #0000004d, 0 4px 14px #00000040",
  "--fm-tomato": "#f0654d",
  bodyBackground: "rgb(15, 17, 21)",
  bodyColor: "rgb(232, 234, 240)",
};

/** The page's shared services, once the preferences (which apply the stored appearance) have loaded. */
async function loadSettled(page, appModule) {
  await loadApp(page, appModule);
  await page.waitForFunction(() => window.__app.useApp.getState().prefsHydrated);
}

const theme = (page) => page.evaluate(() => document.documentElement.dataset.theme ?? null);

export const tests = [
  {
    name: "light tokens by default (before and after preferences load), even under a dark system scheme",
    async run({ newPage }) {
      const page = await newPage();
      await page.emulateMedia({ colorScheme: "dark" });
      await page.reload();
      await page.locator('[data-testid="main-root"]').waitFor({ state: "attached" });
      assert.deepEqual(await readTokens(page, NAMES), LIGHT);
      assert.ok([null, "light"].includes(await theme(page)), "no dark theme is applied");
    },
  },
  {
    name: "dark and light appearances switch every token without a reload",
    async run({ newPage, appModule }) {
      const page = await newPage();
      await loadSettled(page, appModule);
      await page.evaluate(() => window.__app.applyTheme("dark"));
      assert.equal(await theme(page), "dark");
      assert.deepEqual(await readTokens(page, NAMES), DARK);
      const focusRing = await page.evaluate(() =>
        getComputedStyle(document.documentElement).getPropertyValue("--shadow-field-focus").trim(),
      );
      assert.match(focusRing, /26%/);
      await page.evaluate(() => window.__app.applyTheme("light"));
      assert.deepEqual(await readTokens(page, NAMES), LIGHT);
      await page.emulateMedia({ colorScheme: "dark" });
      assert.equal(await theme(page), "light");
    },
  },
  {
    name: "the system appearance follows a live colour-scheme change",
    async run({ newPage, appModule }) {
      const page = await newPage();
      await page.emulateMedia({ colorScheme: "light" });
      await loadSettled(page, appModule);
      await page.evaluate(() => window.__app.applyTheme("system"));
      assert.deepEqual(await readTokens(page, NAMES), LIGHT);
      await page.emulateMedia({ colorScheme: "dark" });
      await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
      assert.deepEqual(await readTokens(page, NAMES), DARK);
      await page.emulateMedia({ colorScheme: "light" });
      await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
      assert.deepEqual(await readTokens(page, NAMES), LIGHT);
    },
  },
];
