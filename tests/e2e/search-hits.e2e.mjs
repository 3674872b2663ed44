// Global search in the whole main window: a memory fact found from the rail opens the settings'
// memory list at that fact; a chat message opens the chat column at that message.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { loadApp, skipOnboarding } from "./helpers.mjs";

const screens = join(dirname(fileURLToPath(import.meta.url)), "../../build/screens");
mkdirSync(screens, { recursive: true });
const desk = { viewport: { width: 1500, height: 760 }, timezoneId: "Asia/Shanghai", locale: "zh-CN" };

export const tests = [
  {
    name: "a memory fact hit opens the memory list with the fact focused",
    contextOptions: desk,
    async run({ newPage }) {
      const page = await newPage();
      const errors = [];
      page.on("pageerror", (err) => errors.push(String(err)));
      await page.locator("nav.rail").waitFor();
      await skipOnboarding(page);
      const rail = page.getByRole("navigation", { name: "主导航" });
      await rail.locator(".rbtn", { hasText: "设置" }).click();
      await page.getByRole("button", { name: "AI 与隐私" }).first().click();
      const add = page.getByLabel("手动添加一条");
      for (const text of ["每周三晚上打羽毛球", "对花生过敏,点外卖要备注"]) {
        await add.fill(text);
        await add.press("Enter");
        await page.getByText(text).waitFor();
      }
      await rail.locator(".rbtn", { hasText: "清单" }).click();
      await page.keyboard.press("Control+k");
      const input = page.getByRole("combobox", { name: "搜索关键词" });
      await input.fill("花生");
      const hit = page.getByRole("listbox", { name: "搜索结果" }).getByRole("option");
      await hit.first().locator(".search-hit-kind", { hasText: "记忆" }).waitFor();
      assert.equal(await hit.count(), 1);
      await page.screenshot({ path: join(screens, "search-memory-hit.png"), animations: "disabled" });
      await input.press("Enter");
      await page.getByRole("dialog").waitFor({ state: "detached" });
      await page.waitForFunction(() => document.activeElement?.id?.startsWith("workspace-hit-memory-"));
      assert.match(await page.evaluate(() => document.activeElement.textContent), /对花生过敏/);
      await page.screenshot({ path: join(screens, "search-memory-landing.png"), animations: "disabled" });
      assert.deepEqual(errors, []);
    },
  },
  {
    name: "a chat message hit opens the chat column at that message",
    contextOptions: desk,
    async run({ newPage, appModule }) {
      const page = await newPage();
      const errors = [];
      page.on("pageerror", (err) => errors.push(String(err)));
      await page.locator("nav.rail").waitFor();
      await skipOnboarding(page);
      await loadApp(page, appModule);
      await page.evaluate(() => {
        const messages = Array.from({ length: 60 }, (_, i) => ({
          id: "m" + i,
          role: i % 2 ? "assistant" : "user",
          text: i === 7 ? "下周去杭州出差,记得订西湖边的酒店" : "第 " + i + " 句闲聊,说说今天的安排",
        }));
        const { useChat } = window.__app;
        useChat.setState({ sessions: [...useChat.getState().sessions, { id: "s-old", title: "出差准备", messages, startedAt: Date.now() - 86_400_000, updatedAt: Date.now() - 86_400_000 }] });
      });
      await page.keyboard.press("Control+k");
      const input = page.getByRole("combobox", { name: "搜索关键词" });
      await input.fill("西湖 酒店");
      const hits = page.getByRole("listbox", { name: "搜索结果" }).getByRole("option");
      await hits.first().locator(".search-hit-kind", { hasText: "对话" }).waitFor();
      assert.equal(await hits.count(), 1);
      await input.press("Enter");
      await page.getByRole("dialog").waitFor({ state: "detached" });
      const row = page.locator('[data-mid="m7"]');
      await row.waitFor();
      await page.waitForFunction(() => {
        const el = document.querySelector('[data-mid="m7"]');
        const list = el?.closest("[data-testid='chat-panel']") ?? document.body;
        if (!el) return false;
        const r = el.getBoundingClientRect();
        const box = list.getBoundingClientRect();
        return r.top >= box.top && r.bottom <= box.bottom;
      });
      assert.equal(await page.evaluate(() => window.__app.useChat.getState().activeId), "s-old");
      await page.waitForFunction(() => window.__app.useNav.getState().searchTarget === null);
      await page.screenshot({ path: join(screens, "search-chat-landing.png"), animations: "disabled" });
      assert.deepEqual(errors, []);
    },
  },
];
