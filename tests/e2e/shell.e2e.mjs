// The main window's frame in browser mode: the desk shell with its rail, the chat column's place,
// the phone shell, and every settings section in light and dark.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { skipOnboarding } from "./helpers.mjs";

const screens = join(dirname(fileURLToPath(import.meta.url)), "../../build/screens");
mkdirSync(screens, { recursive: true });
const shot = (page, name) => page.screenshot({ path: join(screens, name + ".png"), animations: "disabled" });
const desk = { viewport: { width: 1500, height: 760 }, timezoneId: "Asia/Shanghai", locale: "zh-CN" };

async function open(newPage, hash = "") {
  const page = await newPage(hash);
  await page.locator("nav.rail, nav.phone-tabs").first().waitFor();
  return page;
}

export const tests = [
  {
    name: "the desk shell: the rail with its six items moves between the views",
    contextOptions: desk,
    async run({ newPage }) {
      const page = await open(newPage);
      const rail = page.getByRole("navigation", { name: "主导航" });
      const labels = await rail.locator(".rbtn-l").allTextContents();
      assert.deepEqual(labels, ["清单", "专注", "目标", "习惯", "提醒", "设置"]);
      assert.equal((await rail.boundingBox()).width, 60);
      await shot(page, "shell-desk-onboarding");
      await skipOnboarding(page);
      for (const label of ["专注", "目标", "习惯", "提醒", "设置", "清单"]) {
        await rail.locator(".rbtn", { hasText: label }).click();
        const current = await rail.locator('[aria-current="page"] .rbtn-l').textContent();
        assert.equal(current, label);
      }
      await shot(page, "shell-desk");
    },
  },
  {
    name: "the phone shell below 760 px: tabs and the header",
    contextOptions: { ...desk, viewport: { width: 390, height: 844 } },
    async run({ newPage }) {
      const page = await open(newPage);
      await skipOnboarding(page);
      const tabs = page.locator("nav.phone-tabs .phone-tab > span:last-child");
      assert.deepEqual(await tabs.allTextContents(), ["清单", "专注", "说一句", "目标", "习惯"]);
      assert.equal(await page.locator("nav.rail").count(), 0);
      await page.locator("nav.phone-tabs").getByRole("button", { name: "目标" }).click();
      assert.equal(await page.locator(".phone-h").textContent(), "目标");
      await shot(page, "shell-phone");
    },
  },
  {
    name: "the phone today header: the date opens a month calendar, a picked day moves the schedule",
    contextOptions: { ...desk, viewport: { width: 390, height: 844 } },
    async run({ newPage, context }) {
      await context.clock.install({ time: new Date("2026-03-12T09:00:00+08:00") });
      const page = await open(newPage);
      await skipOnboarding(page);
      const date = page.locator(".phone-head .date-btn");
      assert.equal((await date.innerText()).replace(/\s+/g, " ").trim(), "3 月 12 日 周四");
      await date.click();
      const calendar = page.getByRole("dialog", { name: "选日子" });
      await calendar.waitFor();
      assert.equal(await calendar.locator(".tp-h span").textContent(), "2026 年 3 月");
      assert.equal(await date.getAttribute("aria-expanded"), "true");
      await shot(page, "shell-phone-calendar");
      await calendar.locator('[data-day="2026-03-20"]').click();
      await calendar.waitFor({ state: "detached" });
      assert.equal((await date.innerText()).replace(/\s+/g, " ").trim(), "3 月 20 日 周五");
      // the tab bar closes an open calendar
      await date.click();
      await calendar.waitFor();
      await page.locator("nav.phone-tabs").getByRole("button", { name: "专注" }).click();
      await calendar.waitFor({ state: "detached" });
      await page.locator("nav.phone-tabs").getByRole("button", { name: "清单" }).click();
      assert.equal(await page.getByRole("dialog", { name: "选日子" }).count(), 0);
      assert.match(await date.innerText(), /3 月 20 日/);
    },
  },
  {
    name: "every settings section, light and dark",
    contextOptions: desk,
    async run({ newPage }) {
      const page = await open(newPage);
      await skipOnboarding(page);
      await page.locator("nav.rail .rbtn", { hasText: "设置" }).click();
      const nav = page.getByRole("navigation", { name: "设置分类" });
      await nav.getByRole("button").first().waitFor();
      const sections = await nav.getByRole("button").allTextContents();
      const ORDER = ["通用", "提醒", "连接", "AI 与隐私", "账号与订阅", "关于"];
      assert.deepEqual(sections, ORDER.filter((s) => sections.includes(s)));
      for (const always of ["通用", "连接", "AI 与隐私", "账号与订阅", "关于"]) assert.ok(sections.includes(always), always);
      for (const theme of ["light", "dark"]) {
        if (theme === "dark") {
          await nav.getByRole("button", { name: "通用" }).click();
          await page.getByRole("radio", { name: "深色" }).click();
          assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
        }
        for (const name of sections) {
          await nav.getByRole("button", { name }).click();
          assert.equal(await nav.locator('[aria-current="page"]').textContent(), name);
          await shot(page, "settings-" + sections.indexOf(name) + "-" + theme);
        }
      }
    },
  },
];
