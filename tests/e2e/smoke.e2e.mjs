import assert from "node:assert/strict";

export const tests = [
  {
    name: "the built page mounts the main window",
    async run({ newPage }) {
      const page = await newPage();
      await page.locator('[data-testid="main-root"]').waitFor({ state: "attached" });
      assert.equal(await page.title(), "栖禾 · jyx");
      assert.equal(await page.evaluate(() => document.documentElement.dataset.window), "main");
      assert.equal(await page.locator("#root").getAttribute("data-window"), "main");
      assert.equal(await page.locator('[data-testid="toaster"]').getAttribute("role"), "status");
    },
  },
  {
    name: "each hash mounts its own window with a transparent page for mini and focus",
    async run({ newPage }) {
      for (const [hash, kind, testId] of [
        ["#/mini", "mini", "mini-root"],
        ["#/focus-mini", "focus", "focus-root"],
      ]) {
        const page = await newPage(hash);
        await page.locator(`[data-testid="${testId}"]`).waitFor({ state: "attached" });
        assert.equal(await page.evaluate(() => document.documentElement.dataset.window), kind);
        const bg = await page.evaluate(() => [
          getComputedStyle(document.documentElement).backgroundColor,
          getComputedStyle(document.body).backgroundColor,
        ]);
        assert.deepEqual(bg, ["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"]);
        assert.equal(await page.locator('[data-testid="toaster"]').count(), 0);
      }
    },
  },
];
