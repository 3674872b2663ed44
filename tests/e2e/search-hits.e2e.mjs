// Global search in the whole main window: a memory fact found from the rail opens the settings'
// memory list at that fact.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { skipOnboarding } from "./helpers.mjs";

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
];
