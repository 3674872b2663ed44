// The today workspace and its to-do list in Chromium, at 2025-03-05 10:00 in Asia/Shanghai.
import assert from "node:assert/strict";
import { harnessUrl, screen } from "./plannerHarness.mjs";

const NOW = new Date("2025-03-05T10:00:00+08:00");
const contextOptions = { timezoneId: "Asia/Shanghai", locale: "zh-CN" };
const at = (s) => new Date(s + "+08:00").toISOString();
const todo = (id, title, more = {}) => ({ id, title, priority: "mid", done: false, activity: [], ...more });

function seeded() {
  return {
    todos: [
      todo("a1", "交周报", { dueAt: at("2025-03-05T17:00"), priority: "high", tags: ["工作"], manualRank: 0 }),
      todo("a2", "整理发票", { manualRank: 1, note: "[报销系统](https://finance.example.com/claims/new)" }),
      todo("a3", "写测试用例", { parentId: "a1", manualRank: 2 }),
      todo("a4", "回复王老师的邮件", { dueAt: at("2025-03-05T09:00"), manualRank: 3, tags: ["工作"] }),
      todo("a5", "买牛奶", {
        dueAt: at("2025-03-06T00:00"),
        allDay: true,
        tags: ["家"],
        manualRank: 4,
        priority: "low",
      }),
      todo("w1", "等快递", { stage: "waiting" }),
      todo("d1", "订机票", { stage: "doing", dueAt: at("2025-03-07T11:00") }),
      todo("x1", "交水电费", { done: true, doneAt: at("2025-03-05T08:30") }),
    ],
    events: [
      {
        id: "e1",
        title: "周会",
        startAt: at("2025-03-05T15:00"),
        endAt: at("2025-03-05T16:00"),
        remindBeforeMin: 15,
        repeat: "none",
        activity: [],
      },
    ],
    listTags: ["工作", "家"],
  };
}

async function open(context, seed, viewport = { width: 1280, height: 800 }) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
  await page.setViewportSize(viewport);
  await page.clock.install({ time: NOW });
  await page.goto(await harnessUrl("today-harness"));
  await page.waitForFunction(() => !!window.__harness);
  await page.evaluate((seed) => window.__harness.mount(seed), seed);
  await page.getByTestId("today-workspace").waitFor();
  page.errors = errors;
  return page;
}

const store = (page, fn) => page.evaluate(fn);
const todos = (page) => store(page, () => window.__harness.useSchedule.getState().todos.map((t) => ({ ...t })));
const trashIds = (page) => store(page, () => window.__harness.useSchedule.getState().trash.map((t) => t.id));
const toaster = (page) => page.locator('[data-testid="toaster"]');
const row = (page, title) => page.locator('[data-testid="todo-row"]', { hasText: title });

async function typeLine(page, text) {
  const input = page.getByTestId("todo-quick-add");
  await input.fill(text);
  await input.press("Enter");
}

/**
 * Presses on the row's title, starts the drag, then moves in steps to the point `where` gives once
 * the drag has begun; answers a function that releases.
 */
async function dragTo(page, title, where) {
  const box = await row(page, title).locator(".tt").boundingBox();
  const x0 = box.x + 10;
  const y0 = box.y + box.height / 2;
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x0, y0 + 6);
  await page.locator("[data-drag-ghost]").waitFor();
  const { x, y } = await where();
  const steps = 12;
  for (let i = 1; i <= steps; i++)
    await page.mouse.move(x0 + ((x - x0) * i) / steps, y0 + 6 + ((y - y0 - 6) * i) / steps);
  return () => page.mouse.up();
}

const pointIn =
  (locator, fx, fy, dx = 0) =>
  async () => {
    const b = await locator.boundingBox();
    return { x: b.x + b.width * fx + dx, y: b.y + b.height * fy };
  };

export const tests = [
  {
    name: "quick add: 明天下午3点交报告 makes the to-do, 撤销 takes it away and 恢复 brings back the same id",
    contextOptions,
    async run({ context }) {
      const page = await open(context, { todos: [] });
      await typeLine(page, "明天下午3点交报告");
      await toaster(page).getByText("加好了 —— 3月6日 15:00 交报告").waitFor();
      const [made] = await todos(page);
      assert.equal(made.title, "交报告");
      assert.equal(made.dueAt, at("2025-03-06T15:00"));
      await row(page, "交报告").waitFor();
      await toaster(page).getByRole("button", { name: "撤销" }).click();
      await toaster(page).getByText("撤销了 —— 那条就当没加过").waitFor();
      await row(page, "交报告").waitFor({ state: "detached" });
      assert.deepEqual(await todos(page), []);
      await toaster(page).getByRole("button", { name: "恢复" }).click();
      await row(page, "交报告").waitFor();
      assert.deepEqual(
        (await todos(page)).map((t) => t.id),
        [made.id],
      );
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "quick add: 明天 3 点 alone stores nothing and says so; the highlight marks the words",
    contextOptions,
    async run({ context }) {
      const page = await open(context, { todos: [] });
      await page.getByTestId("todo-quick-add").fill("明天 3 点");
      const marks = await page.getByTestId("quick-add-highlight").locator("mark").allTextContents();
      assert.deepEqual(marks, ["明天", "3 点"]);
      await screen(page, "today-quick-add-highlight");
      await page.getByTestId("todo-quick-add").press("Enter");
      await toaster(page).getByText("这条只有时间,没说要做什么").waitFor();
      assert.deepEqual(await todos(page), []);
    },
  },
  {
    name: "the empty texts of the buckets",
    contextOptions,
    async run({ context }) {
      const page = await open(context, { todos: [] });
      const cases = [
        ["收集箱", "这里还没有待办，记一条吧。"],
        ["垃圾箱", "垃圾箱是空的。"],
        ["已完成", "还没有完成的待办。"],
        ["已放弃", "还没有放弃的待办。"],
      ];
      for (const [tab, text] of cases) {
        await page
          .getByRole("navigation", { name: "清单分类" })
          .getByRole("button", { name: new RegExp("^" + tab) })
          .click();
        assert.equal(await page.getByTestId("todo-empty").textContent(), text);
      }
    },
  },
  {
    name: "a to-do dragged onto another becomes its subtask (screenshot mid-drag)",
    contextOptions,
    async run({ context }) {
      const page = await open(context, seeded());
      // 40 px to the right of the press, in the lower half of the last row: nests under it
      const from = await row(page, "整理发票").locator(".tt").boundingBox();
      const release = await dragTo(page, "整理发票", async () => {
        const b = await row(page, "买牛奶").boundingBox();
        return { x: from.x + 50, y: b.y + b.height * 0.8 };
      });
      await page.locator(".drop-slot.nest").waitFor();
      await screen(page, "today-list-drag");
      await release();
      await page.locator("[data-drag-ghost]").waitFor({ state: "detached" });
      const moved = (await todos(page)).find((t) => t.id === "a2");
      assert.equal(moved.parentId, "a5");
      await page.locator('[data-row="a2"][data-row-parent="a5"]').waitFor();
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "a to-do dropped on a bucket tab changes its bucket",
    contextOptions,
    async run({ context }) {
      const page = await open(context, seeded());
      const release = await dragTo(page, "整理发票", pointIn(page.getByRole("button", { name: /^进行中/ }), 0.5, 0.5));
      await page.locator('.btab.hot[data-drop-bucket="doing"]').waitFor();
      await release();
      await row(page, "整理发票").waitFor({ state: "detached" });
      assert.equal((await todos(page)).find((t) => t.id === "a2").stage, "doing");
      await toaster(page).getByText("「整理发票」标为进行中").waitFor();
    },
  },
  {
    name: "dragging four picked rows shows a stack of 4 and drops them all on a bucket",
    contextOptions,
    async run({ context }) {
      const titles = ["一号", "二号", "三号", "四号", "五号"];
      const page = await open(context, { todos: titles.map((t, i) => todo("p" + i, t, { manualRank: i })) });
      for (const t of titles.slice(0, 4))
        await row(page, t)
          .locator(".tt")
          .click({ modifiers: ["Control"] });
      const release = await dragTo(page, "二号", pointIn(page.getByRole("button", { name: /^等待中/ }), 0.5, 0.5));
      assert.equal(await page.locator(".drag-ghost-badge").textContent(), "4");
      assert.equal(await page.locator(".drag-ghost-layer-card").count(), 2);
      const drag = await store(page, () => window.__harness.useTodoDrag.getState());
      assert.deepEqual([drag.more, [...drag.movers].sort()], [1, ["p0", "p1", "p2", "p3"]]);
      await release();
      await toaster(page).getByText("4 条标为等待中").waitFor();
      const stages = (await todos(page)).map((t) => [t.id, t.stage ?? "open"]).sort();
      assert.deepEqual(stages, [
        ["p0", "waiting"],
        ["p1", "waiting"],
        ["p2", "waiting"],
        ["p3", "waiting"],
        ["p4", "open"],
      ]);
    },
  },
  {
    name: "Escape during a drag cancels it and changes nothing",
    contextOptions,
    async run({ context }) {
      const page = await open(context, seeded());
      const before = await todos(page);
      const release = await dragTo(page, "整理发票", pointIn(page.getByRole("button", { name: /^进行中/ }), 0.3, 0.3));
      await page.keyboard.press("Escape");
      await page.locator("[data-drag-ghost]").waitFor({ state: "detached" });
      await release();
      assert.deepEqual(await todos(page), before);
    },
  },
  {
    name: "a bulk delete of three picked rows shows the undo toast and Ctrl+Z restores all three",
    contextOptions,
    async run({ context }) {
      const page = await open(context, seeded());
      for (const title of ["交周报", "整理发票", "买牛奶"])
        await row(page, title)
          .locator(".tt")
          .click({ modifiers: ["Control"] });
      await page.getByTestId("pickbar").getByText("已选 3 条").waitFor();
      await page.keyboard.press("Delete");
      await toaster(page).getByText("删了 3 条,连同 1 个子任务 —— 都在垃圾箱里,要彻底删就去那儿清空。").waitFor();
      assert.deepEqual((await trashIds(page)).sort(), ["a1", "a2", "a3", "a5"]);
      await page.keyboard.press("Control+z");
      await toaster(page)
        .getByText(/已撤销/)
        .waitFor();
      assert.deepEqual(await trashIds(page), []);
      for (const title of ["交周报", "整理发票", "买牛奶", "写测试用例"]) await row(page, title).waitFor();
    },
  },
  {
    name: "the layout at 1,200, 1,199 and 1,099 px with a selected to-do",
    contextOptions,
    async run({ context }) {
      const page = await open(context, seeded(), { width: 1200, height: 800 });
      await page.getByTestId("detail-idle").waitFor();
      await row(page, "整理发票").locator(".tt").click();
      const column = page.getByTestId("detail-column");
      await column.waitFor();
      assert.equal(await page.getByTestId("today-workspace").getAttribute("data-layout"), "column");
      await page.setViewportSize({ width: 1199, height: 800 });
      await page.getByTestId("detail-float").waitFor();
      assert.equal(await column.count(), 0);
      await page.getByRole("group", { name: "视图" }).waitFor();
      await page.setViewportSize({ width: 1099, height: 800 });
      await page.getByTestId("detail-page").waitFor();
      assert.equal(await page.getByRole("group", { name: "视图" }).count(), 0);
      await page.keyboard.press("Escape");
      await page.getByRole("group", { name: "视图" }).waitFor();
      await row(page, "整理发票").waitFor();
    },
  },
  {
    name: "the splitter keeps the detail width clamped in local storage",
    contextOptions,
    async run({ context }) {
      await context.addInitScript(() => localStorage.setItem("nysk:detailWidth", "abc"));
      const page = await open(context, seeded(), { width: 1400, height: 800 });
      const splitter = page.getByRole("separator", { name: "调整详情栏宽度" });
      assert.equal(await splitter.getAttribute("aria-valuenow"), "310");
      await splitter.focus();
      await page.keyboard.press("ArrowLeft");
      assert.equal(await splitter.getAttribute("aria-valuenow"), "326");
      assert.equal(await page.evaluate(() => localStorage.getItem("nysk:detailWidth")), "326");
      for (let i = 0; i < 30; i++) await page.keyboard.press("ArrowLeft");
      assert.equal(await splitter.getAttribute("aria-valuenow"), "560");
      await page.keyboard.press("Home");
      assert.equal(await splitter.getAttribute("aria-valuenow"), "310");
    },
  },
  {
    name: "the week timeline header: period label, current week, scale switch",
    contextOptions,
    async run({ context }) {
      const page = await open(context, { ...seeded(), pane: "line", view: "week" });
      const label = page.getByTestId("period-label");
      assert.equal(await label.textContent(), "3月3日 – 3月9日");
      assert.equal(await page.getByRole("button", { name: "本周" }).getAttribute("aria-current"), "date");
      await screen(page, "today-week-header");
      await page.getByRole("button", { name: "下一周" }).click();
      assert.equal(await label.textContent(), "3月10日 – 3月16日");
      assert.equal(await page.getByRole("button", { name: "本周" }).getAttribute("aria-current"), null);
      await page.getByRole("button", { name: "月", exact: true }).click();
      assert.equal(await label.textContent(), "2025年3月");
    },
  },
];

tests.push({
  name: "the phone layout: the filter panel opens from its toggle, a chosen tab closes it",
  contextOptions,
  async run({ context }) {
    const page = await open(context, { ...seeded(), phone: true }, { width: 390, height: 780 });
    const nav = page.getByRole("navigation", { name: "清单分类" });
    assert.equal(await nav.isVisible(), false);
    await page.getByRole("button", { name: "分类与标签" }).click();
    await nav.waitFor();
    await screen(page, "today-list-phone");
    await nav.getByRole("button", { name: /^等待中/ }).click();
    await nav.waitFor({ state: "hidden" });
    assert.match(await page.getByRole("button", { name: "分类与标签" }).textContent(), /等待中/);
    await row(page, "等快递").waitFor();
  },
});

for (const theme of ["light", "dark"]) {
  tests.push({
    name: `the list with seeded to-dos (${theme})`,
    contextOptions,
    async run({ context }) {
      const page = await open(context, { ...seeded(), theme });
      await page.getByRole("button", { name: /^所有桶/ }).click();
      await row(page, "写测试用例").waitFor();
      await page.locator('[data-row="a3"][data-row-parent="a1"]').waitFor();
      assert.match(await row(page, "回复王老师的邮件").locator(".tm").textContent(), /今天 逾期 · 09:00 前/);
      await screen(page, `today-list-${theme}`);
      assert.deepEqual(page.errors, []);
    },
  });
}
