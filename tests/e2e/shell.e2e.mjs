// The application shell in Chromium at 2025-03-05 10:00 in Asia/Shanghai: the desk shell with its
// rail and chat column, the narrower desk, and the phone shell. Each state leaves a screenshot.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { loadApp } from "./helpers.mjs";

const NOW = new Date("2025-03-05T10:00:00+08:00");
const contextOptions = { timezoneId: "Asia/Shanghai", locale: "zh-CN" };
const screens = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "build", "screens");

async function open(context, baseUrl, viewport) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
  await page.setViewportSize(viewport);
  await page.clock.install({ time: NOW });
  // A returning user: the first-use dialog is done.
  await page.addInitScript(() =>
    localStorage.setItem("nysk:prefs", JSON.stringify({ ftuDone: true, autostart: true })),
  );
  await page.goto(baseUrl);
  await page.getByTestId("main-root").waitFor();
  page.errors = errors;
  return page;
}

async function shot(page, name) {
  mkdirSync(screens, { recursive: true });
  await page.screenshot({ path: join(screens, name + ".png") });
}

const current = (page) => page.locator('.rail [aria-current="page"]').getAttribute("data-view");
const chatState = (page) => page.locator(".workspace-layout").getAttribute("data-chat");

export const tests = [
  {
    name: "desk shell at 1500×760: the rail's six views, the open chat column and its toggle",
    contextOptions,
    async run({ context, baseUrl }) {
      const page = await open(context, baseUrl, { width: 1500, height: 760 });
      const rail = page.getByRole("navigation", { name: "主导航" });
      assert.equal(Math.round((await rail.boundingBox()).width), 60);
      assert.deepEqual(await rail.locator(".rail-label").allTextContents(), [
        "清单",
        "专注",
        "目标",
        "习惯",
        "提醒",
        "设置",
      ]);
      assert.equal(await rail.locator(".ava").textContent(), "我");
      assert.equal(await current(page), "today");
      assert.equal(await chatState(page), "open");
      await page.waitForFunction(
        () => document.querySelector('[data-testid="workspace-chat"]').getBoundingClientRect().width === 356,
      );
      await shot(page, "shell-desk");

      for (const [label, view] of [
        ["专注", "focus"],
        ["目标", "goals"],
        ["习惯", "habits"],
        ["提醒", "reminders"],
        ["设置", "settings"],
        ["清单", "today"],
      ]) {
        await rail.getByRole("button", { name: label, exact: true }).click();
        assert.equal(await current(page), view);
        assert.equal(await page.locator(".view-area").getAttribute("data-view"), view);
        assert.equal(await page.locator(".view-area").count(), 1);
      }
      assert.equal(await page.getByTestId("workspace-chat").count(), 1);
      assert.equal(await page.locator('.view-area[data-view="today"]').count(), 1);

      await page.getByRole("button", { name: "收起对话" }).click();
      assert.equal(await chatState(page), "collapsed");
      // the column slides shut: wait until it has
      await page.waitForFunction(
        () => document.querySelector('[data-testid="workspace-chat"]').getBoundingClientRect().width === 0,
      );
      await shot(page, "shell-desk-chat-collapsed");
      await page.getByRole("button", { name: "打开对话" }).click();
      assert.equal(await chatState(page), "open");
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "desk shell below 1,100 px starts with the chat column collapsed; dark theme",
    contextOptions,
    async run({ context, baseUrl, appModule }) {
      const page = await open(context, baseUrl, { width: 1099, height: 760 });
      assert.equal(await chatState(page), "collapsed");
      await page.setViewportSize({ width: 1100, height: 760 });
      await page.waitForFunction(
        () => document.querySelector(".workspace-layout")?.getAttribute("data-chat") === "open",
      );
      await loadApp(page, appModule);
      await page.waitForFunction(() => window.__app.useApp.getState().prefsHydrated);
      await page.evaluate(() => window.__app.useApp.getState().setPrefs({ appearance: "dark", nickname: "小禾" }));
      // the rail's colours ease into the dark theme: wait until the current item has its dark fill
      await page.waitForFunction(
        () => getComputedStyle(document.querySelector(".rail .rbtn.on")).backgroundColor === "rgb(35, 40, 51)",
      );
      assert.equal(await page.locator(".rail .ava").textContent(), "小禾");
      await shot(page, "shell-desk-dark");
    },
  },
  {
    name: "phone shell at 390×844: five tabs, reminders and settings with a way back",
    contextOptions,
    async run({ context, baseUrl }) {
      const page = await open(context, baseUrl, { width: 390, height: 844 });
      assert.equal(await page.locator(".phone-shell").count(), 1);
      assert.equal(await page.locator(".rail").count(), 0);
      assert.equal(await page.getByTestId("workspace-chat").count(), 0);
      const tabs = page.locator(".tabs .tab");
      assert.deepEqual(await tabs.allTextContents(), ["清单", "专注", "说一句", "目标", "习惯"]);
      assert.match(await page.locator(".date-btn").textContent(), /^3 月 5 日周三/);
      await shot(page, "shell-phone");

      await tabs.filter({ hasText: "目标" }).click();
      assert.equal(await page.locator(".phone-title").textContent(), "目标");
      assert.equal(await page.locator('.view-area[data-view="goals"]').isVisible(), true);
      assert.equal(await page.locator('.view-area[data-view="today"]').count(), 1, "the other tab pages stay mounted");
      await page.getByRole("button", { name: "提醒" }).click();
      assert.equal(await page.locator('.view-area[data-view="reminders"]').isVisible(), true);
      await shot(page, "shell-phone-reminders");
      await page.getByRole("button", { name: "返回" }).click();
      assert.equal(await page.locator(".phone-title").textContent(), "目标");
      await tabs.filter({ hasText: "说一句" }).click();
      assert.equal(await page.locator(".phone-chat").isVisible(), true);
      assert.deepEqual(page.errors, []);
    },
  },
];
