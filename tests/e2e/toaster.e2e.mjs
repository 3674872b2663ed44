import assert from "node:assert/strict";
import { loadApp } from "./helpers.mjs";

async function ready(newPage, appModule) {
  const page = await newPage();
  await page.locator('[data-testid="main-root"]').waitFor({ state: "attached" });
  await loadApp(page, appModule);
  // a returning user: the first-use dialog does not cover the page
  await page.waitForFunction(() => window.__app.useApp.getState().prefsHydrated);
  await page.evaluate(() => window.__app.useApp.getState().setPrefs({ ftuDone: true }));
  return page;
}

// Pushes a toast whose undo records into window.__undone.
function pushUndoToast(page, text) {
  return page.evaluate((text) => {
    window.__undone ??= [];
    window.__app.useToasts.getState().push({
      text,
      actionLabel: "撤销",
      undo: true,
      onAction: () => {
        window.__undone.push(text);
        return true;
      },
      redo: () => window.__undone.push("redo " + text),
    });
  }, text);
}

const undone = (page) => page.evaluate(() => window.__undone ?? []);
const toaster = (page) => page.locator('[data-testid="toaster"]');

export const tests = [
  {
    name: "Ctrl+Z right after a change undoes it and offers redo",
    async run({ newPage, appModule }) {
      const page = await ready(newPage, appModule);
      await page.mouse.click(5, 5);
      await pushUndoToast(page, "已完成「买菜」");
      await toaster(page).getByText("已完成「买菜」").waitFor();
      assert.match(await toaster(page).textContent(), /\(或按 Ctrl\+Z\)/);
      await page.keyboard.press("Control+z");
      await toaster(page).getByText("刚才那一步(已完成「买菜」)已撤销").waitFor();
      assert.deepEqual(await undone(page), ["已完成「买菜」"]);
      assert.equal(await toaster(page).getByText("已完成「买菜」", { exact: true }).count(), 0);
      await toaster(page).getByRole("button", { name: "重做" }).click();
      await toaster(page).getByText("刚才那一步").waitFor({ state: "detached" });
      assert.deepEqual(await undone(page), ["已完成「买菜」", "redo 已完成「买菜」"]);
      // already undone: a second Ctrl+Z changes nothing
      await page.keyboard.press("Control+z");
      assert.deepEqual(await undone(page), ["已完成「买菜」", "redo 已完成「买菜」"]);
    },
  },
  {
    name: "the toast's own button undoes once; the next input dismisses action toasts",
    async run({ newPage, appModule }) {
      const page = await ready(newPage, appModule);
      await page.mouse.click(5, 5);
      await pushUndoToast(page, "已删除「开会」");
      await toaster(page).getByRole("button", { name: "撤销" }).click();
      await toaster(page).getByText("已删除「开会」").waitFor({ state: "detached" });
      await page.keyboard.press("Control+z");
      assert.deepEqual(await undone(page), ["已删除「开会」"]);

      await pushUndoToast(page, "已挪到明天");
      await toaster(page).getByText("已挪到明天").waitFor();
      await page.keyboard.press("Shift");
      assert.equal(await toaster(page).getByText("已挪到明天").count(), 1);
      await page.mouse.click(5, 5);
      await toaster(page).getByText("已挪到明天").waitFor({ state: "detached" });
      // the click came after the change, so Ctrl+Z no longer reaches it
      await page.keyboard.press("Control+z");
      assert.deepEqual(await undone(page), ["已删除「开会」"]);
    },
  },
  {
    name: "Ctrl+Z inside a text field leaves the history alone; at most three toasts show",
    async run({ newPage, appModule }) {
      const page = await ready(newPage, appModule);
      await page.evaluate(() => {
        const input = document.createElement("input");
        input.id = "field";
        document.body.append(input);
      });
      await page.locator("#field").click();
      await pushUndoToast(page, "改了标题");
      await page.keyboard.press("Control+z");
      assert.deepEqual(await undone(page), []);
      await page.evaluate(() => {
        for (const t of ["一", "二", "三"]) window.__app.useToasts.getState().push({ text: t });
      });
      await toaster(page).getByText("三").waitFor();
      assert.equal(await toaster(page).locator(".toast").count(), 3);
      assert.equal(await toaster(page).getByText("改了标题").count(), 0);
    },
  },
];
