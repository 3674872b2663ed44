// The first-use dialog in browser mode: three steps to a first item, or skipped; either way done.
import assert from "node:assert/strict";
import { loadApp } from "./helpers.mjs";

const desk = { viewport: { width: 1500, height: 760 }, timezoneId: "Asia/Shanghai", locale: "zh-CN" };

async function dialog(page) {
  const d = page.getByRole("dialog", { name: "首次使用引导" });
  await d.waitFor();
  return d;
}

export const tests = [
  {
    name: "three steps end with the first item created and onboarding stored as done",
    contextOptions: desk,
    async run({ newPage, appModule }) {
      const page = await newPage();
      const d = await dialog(page);
      await d.getByLabel("名字或昵称").fill("阿禾");
      await d.getByRole("button", { name: "就叫这个" }).click();
      assert.equal(await d.locator(".ftu-count").textContent(), "2 / 3");
      await page.keyboard.press("Alt+Space");
      await d.getByText("按到了").waitFor();
      await d.getByRole("button", { name: "下一步" }).click();
      await d.getByRole("button", { name: "周五前交周报" }).click();
      await d.getByRole("button", { name: "记下来,开始用" }).click();
      await d.waitFor({ state: "detached" });
      await page.getByText(/^记下了 · .* 交周报$/).waitFor();
      await loadApp(page, appModule);
      const state = await page.evaluate(() => {
        const app = window.__app;
        return {
          ftuDone: app.useApp.getState().ftuDone,
          nickname: app.useApp.getState().nickname,
          titles: app.useSchedule.getState().todos.map((t) => t.title),
        };
      });
      assert.deepEqual(state, { ftuDone: true, nickname: "阿禾", titles: ["交周报"] });
      await page.reload();
      await page.locator("nav.rail").waitFor();
      assert.equal(await page.getByRole("dialog", { name: "首次使用引导" }).count(), 0, "it never returns");
    },
  },
  {
    name: "skipping marks it done too",
    contextOptions: desk,
    async run({ newPage, appModule }) {
      const page = await newPage();
      const d = await dialog(page);
      await d.getByRole("button", { name: "就叫这个" }).click();
      await d.getByRole("button", { name: "按不出来,先跳过" }).click();
      await d.getByRole("button", { name: "以后再说" }).click();
      await d.waitFor({ state: "detached" });
      await loadApp(page, appModule);
      assert.equal(await page.evaluate(() => window.__app.useApp.getState().ftuDone), true);
      await page.reload();
      await page.locator("nav.rail").waitFor();
      assert.equal(await page.getByRole("dialog", { name: "首次使用引导" }).count(), 0);
    },
  },
];
