// Settings in browser mode: export the data and read the file back; clear everything after the
// two presses and start fresh.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { loadApp } from "./helpers.mjs";

const desk = { viewport: { width: 1500, height: 760 }, timezoneId: "Asia/Shanghai", locale: "zh-CN", acceptDownloads: true };

async function openAiSection(page) {
  const d = page.getByRole("dialog", { name: "首次使用引导" });
  await d.waitFor();
  await d.getByRole("button", { name: "就叫这个" }).click();
  await d.getByRole("button", { name: "按不出来,先跳过" }).click();
  await d.getByRole("button", { name: "以后再说" }).click();
  await page.locator("nav.rail .rbtn", { hasText: "设置" }).click();
  await page.getByRole("navigation", { name: "设置分类" }).getByRole("button", { name: "AI 与隐私" }).click();
}

async function addTodo(page, appModule, title) {
  await loadApp(page, appModule);
  await page.evaluate((t) => window.__app.useSchedule.getState().addDraft({ kind: "todo", title: t }), title);
  await page.evaluate(() => window.__app.flushAllStores());
}

export const tests = [
  {
    name: "export writes the JSON file with every stored key",
    contextOptions: desk,
    async run({ newPage, appModule }) {
      const page = await newPage();
      await openAiSection(page);
      await addTodo(page, appModule, "交周报");
      const [download] = await Promise.all([
        page.waitForEvent("download"),
        page.getByRole("button", { name: "导出" }).click(),
      ]);
      assert.match(download.suggestedFilename(), /^nysk-export-\d{4}-\d{2}-\d{2}\.json$/);
      const doc = JSON.parse(await readFile(await download.path(), "utf8"));
      assert.equal(doc.app, "nysk");
      assert.equal(doc.schema, 2);
      assert.deepEqual(Object.keys(doc), ["app", "schema", "exportedAt", "keys", "data", "diagnostics"]);
      assert.deepEqual(doc.keys, [...doc.keys].sort());
      assert.deepEqual(doc.data.todos.map((t) => t.title), ["交周报"]);
      await page.getByText(/^已导出这台电脑上/).waitFor();
    },
  },
  {
    name: "clear-all after its confirmation leaves a fresh start",
    contextOptions: desk,
    async run({ newPage, appModule }) {
      const page = await newPage();
      await openAiSection(page);
      await addTodo(page, appModule, "买牛奶");
      await page.getByRole("button", { name: "清除", exact: true }).click();
      await page.getByRole("button", { name: "再点一次确认清除" }).click();
      // The page reloads onto an empty store: the first-use dialog is back and nothing is kept.
      await page.getByRole("dialog", { name: "首次使用引导" }).waitFor();
      await loadApp(page, appModule);
      const state = await page.evaluate(async () => {
        const repo = await window.__app.getRepo();
        return { todos: window.__app.useSchedule.getState().todos.length, ftuDone: window.__app.useApp.getState().ftuDone, todosKey: await repo.get("todos") };
      });
      assert.equal(state.todos, 0);
      assert.equal(state.ftuDone, false);
      assert.ok(state.todosKey === null || (Array.isArray(state.todosKey) && state.todosKey.length === 0), JSON.stringify(state.todosKey));
    },
  },
];
