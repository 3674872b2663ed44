// Global search, the reminders view, goals, habits and the focus view in Chromium, at
// 2025-03-05 14:00 in Asia/Shanghai.
import assert from "node:assert/strict";
import { harnessUrl, screen } from "./plannerHarness.mjs";

const NOW = new Date("2025-03-05T14:00:00+08:00");
const contextOptions = { timezoneId: "Asia/Shanghai", locale: "zh-CN" };
const at = (s) => new Date(s + "+08:00").toISOString();
const todo = (id, title, more = {}) => ({ id, title, priority: "mid", done: false, activity: [], ...more });
const event = (id, title, start, more = {}) => ({ id, title, startAt: at(start), remindBeforeMin: 15, repeat: "none", activity: [{ at: at("2025-03-04T09:00"), text: "创建" }], ...more });

async function open(context, view, seed, viewport = { width: 1280, height: 800 }) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
  await page.setViewportSize(viewport);
  await page.clock.install({ time: NOW });
  await page.goto(await harnessUrl("views-harness"));
  await page.waitForFunction(() => !!window.__harness);
  await page.evaluate(({ view, seed }) => window.__harness.mount(view, seed), { view, seed });
  page.errors = errors;
  return page;
}

const state = (page, fn, arg) => page.evaluate(fn, arg);

export const tests = [
  {
    name: "Ctrl+K opens search with its texts; ArrowDown past 40 loads the next page; Enter opens the hit in the workspace",
    contextOptions,
    async run({ context }) {
      const todos = Array.from({ length: 45 }, (_, i) => todo("t" + i, (i === 0 ? "周报" : i === 1 ? "周报模板" : "写周报 第 " + i + " 份"), { note: i % 3 ? "下周一前交给王老师,附上预算表" : undefined, dueAt: at("2025-03-05T17:00"), manualRank: i }));
      const page = await open(context, "search", { todos, events: [event("e1", "周报评审会", "2025-03-05T16:00", { location: "3 楼会议室" })] });
      await page.getByTestId("today-workspace").waitFor();
      await page.keyboard.press("Control+Shift+K");
      assert.equal(await page.getByRole("dialog").count(), 0);
      await page.keyboard.press("Control+k");
      const input = page.getByRole("combobox", { name: "搜索关键词" });
      await input.waitFor();
      assert.equal(await input.getAttribute("placeholder"), "搜索待办、日程、备注或对话…");
      await page.getByRole("status").getByText("输入关键词搜索，可用空格组合多个词。").waitFor();
      await input.fill("周报");
      await page.getByRole("status").getByText("46 个结果").waitFor();
      const options = page.getByRole("listbox", { name: "搜索结果" }).getByRole("option");
      assert.equal(await options.count(), 40);
      assert.equal(await options.first().locator(".search-hit-title").textContent(), "周报");
      assert.equal(await options.first().locator("mark").first().textContent(), "周报");
      await screen(page, "search-results");
      for (let i = 0; i < 40; i++) await input.press("ArrowDown");
      await page.waitForFunction(() => document.querySelectorAll('[role="option"]').length === 46);
      const active = await input.getAttribute("aria-activedescendant");
      assert.equal(active, "search-hit-40");
      const chosen = await page.locator("#search-hit-40").locator(".search-hit-title").textContent();
      await input.press("Enter");
      await page.getByRole("dialog").waitFor({ state: "detached" });
      await page.waitForFunction(() => window.__harness.useNav.getState().searchTarget === null);
      const sel = await state(page, () => window.__harness.useSelection.getState().sel);
      const picked = await state(page, (id) => window.__harness.useSchedule.getState().todos.find((t) => t.id === id)?.title, sel.id);
      assert.equal(picked, chosen);
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "the reminders view shows held rows; snoozing a row moves it",
    contextOptions,
    async run({ context }) {
      const page = await open(context, "reminders", {
        events: [
          event("e1", "周会", "2025-03-05T13:30", { endAt: at("2025-03-05T15:00") }),
          event("e2", "晚上读书会", "2025-03-05T23:30", { remindBeforeMin: 0 }),
          event("e3", "和设计对稿", "2025-03-05T14:15"),
          event("e4", "明早站会", "2025-03-06T09:30", { remindBeforeMin: 10 }),
        ],
        todos: [todo("t1", "回客户邮件", { dueAt: at("2025-03-05T14:01"), activity: [{ at: at("2025-03-05T08:00"), text: "创建" }] })],
        care: { water: true, brief: true, review: true },
      });
      await page.getByTestId("reminders-view").waitFor();
      // The to-do falls due while the meeting runs: the next tick holds it.
      await page.clock.runFor(95_000);
      const missed = page.getByTestId("reminder-group-missed");
      await missed.getByText("会议期间先压住").waitFor();
      await page.getByTestId("reminder-group-later").getByText("勿扰时段 · 07:00 合并补发").waitFor();
      await page.getByTestId("reminder-group-tomorrow").getByText("明天 · 提前 10 分钟").waitFor();
      await screen(page, "reminders-held");
      // Held by the meeting: snoozing it moves it from what should have rung to what comes next.
      const id = "td:t1:2025-03-05";
      const heldRow = missed.getByTestId("reminder-" + id);
      await heldRow.hover();
      await heldRow.getByRole("button", { name: "往后挪一挪(只挪这一次)" }).click();
      await page.getByText("好,10 分钟后再提醒你").waitFor();
      const soon = page.getByTestId("reminder-group-soon");
      await soon.getByTestId("reminder-" + id).getByText("已推后 · 原定 14:01").waitFor();
      assert.equal(await missed.getByTestId("reminder-" + id).count(), 0);
      const snoozed = await state(page, (id) => window.__harness.useReminders.getState().items.find((it) => it.id === id), id);
      assert.equal(snoozed.state, "snoozed");
      // Ten minutes from the click, which came about a minute and a half after 14:00.
      assert.ok(snoozed.snoozeUntil >= Date.parse(at("2025-03-05T14:11")) && snoozed.snoozeUntil < Date.parse(at("2025-03-05T14:13")));
      // An event's row opens the item's detail beside the list.
      await page.getByTestId("reminder-ev:e2:2025-03-05").click();
      await page.getByTestId("item-detail").waitFor();
      assert.equal(await page.getByTestId("item-detail").getByText("这条已经不在了").count(), 0);
      await screen(page, "reminders-detail");
      await page.getByTestId("item-detail").getByRole("button", { name: "编辑" }).click();
      const editor = page.getByRole("dialog", { name: "编辑日程" });
      await editor.getByLabel("标题").waitFor();
      assert.equal(await editor.getByLabel("标题").inputValue(), "晚上读书会");
      await screen(page, "reminders-edit");
      await editor.getByRole("button", { name: "取消" }).click();
      await editor.waitFor({ state: "detached" });
      await page.getByRole("tab", { name: "规则" }).click();
      await page.getByTestId("rule-card").getByText("生活关怀 · 系统内置").waitFor();
      await screen(page, "reminders-rules");
      await page.getByTestId("rule-brief").click();
      await page.getByTestId("greeting-card").getByText("早,你好。今天 3 件事,另有待办 1 条。").waitFor();
      // Times read in 24-hour form whatever the browser's locale.
      const briefTime = page.getByTestId("rule-card").locator("input.time-input");
      assert.equal(await briefTime.inputValue(), "07:30");
      await briefTime.fill("6:45");
      await briefTime.press("Enter");
      await page.getByTestId("rule-brief").getByText("06:45", { exact: true }).waitFor();
      assert.equal(await briefTime.inputValue(), "06:45");
      await screen(page, "reminders-brief");
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "a habit check-in and its undo; the goals page",
    contextOptions,
    async run({ context }) {
      const habits = [
        { id: "h1", title: "跑步", cadence: { per: "day", times: 1 }, createdAt: at("2025-02-01T08:00"), checkIns: ["2025-03-03", "2025-03-04"] },
        { id: "h2", title: "喝八杯水", cadence: { per: "day", times: 8 }, createdAt: at("2025-02-01T08:00"), checkIns: ["2025-03-05", "2025-03-05", "2025-03-05"] },
        { id: "h3", title: "读书", cadence: { per: "week", times: 3 }, createdAt: at("2025-02-01T08:00"), checkIns: ["2025-02-24", "2025-02-26", "2025-02-27", "2025-03-03"] },
      ];
      const page = await open(context, "habits", { habits });
      await page.getByText("3 个在养 · 今天还有 3 个没打").waitFor();
      await page.getByTestId("habit-summary").getByText("还有 3 个没打").waitFor();
      const run = page.getByTestId("habit-h1");
      await run.getByRole("button", { name: "今天打卡" }).click();
      await run.getByText("连着 3 天").waitFor();
      await page.getByTestId("habit-summary").getByRole("img", { name: "跑步 · 今天打过了" }).waitFor();
      let ins = await state(page, () => window.__harness.useGoals.getState().habits[0].checkIns);
      assert.deepEqual(ins, ["2025-03-03", "2025-03-04", "2025-03-05"]);
      await screen(page, "habits");
      await run.getByRole("button", { name: "今天打过了,点一下取消" }).click();
      await run.getByText("今天还没打卡").waitFor();
      ins = await state(page, () => window.__harness.useGoals.getState().habits[0].checkIns);
      assert.deepEqual(ins, ["2025-03-03", "2025-03-04"]);
      const goals = [
        { id: "g1", title: "跑完半马", emoji: "🏃", createdAt: at("2025-01-01T08:00"), targetAt: "2025-04-20", targetNote: "21 公里不停", progress: 45 },
        { id: "g2", title: "读完 12 本书", emoji: "📚", createdAt: at("2025-01-01T08:00"), targetAt: "2025-03-01", progress: 80 },
        { id: "g3", title: "学会游泳", createdAt: at("2025-01-01T08:00"), targetNote: "能游 50 米", progress: 100, doneAt: at("2025-02-20T08:00") },
      ];
      const gp = await open(context, "goals", { goals });
      await gp.getByText("2 个在追 · 1 个达成").waitFor();
      await gp.getByText("4月20日 · 还有 46 天").waitFor();
      await gp.getByText("3月1日 · 4 天前就该完成").waitFor();
      await screen(gp, "goals");
      // Dragging 读完 12 本书 by its title above 跑完半马 puts it first.
      const from = await gp.getByTestId("goal-g2").locator(".goal-title").boundingBox();
      const to = await gp.getByTestId("goal-g1").boundingBox();
      await gp.mouse.move(from.x + 20, from.y + 5);
      await gp.mouse.down();
      for (let k = 1; k <= 8; k++) await gp.mouse.move(from.x + 20, from.y + 5 - ((from.y - to.y + 10) * k) / 8);
      await gp.locator(".goal-slot").waitFor();
      await screen(gp, "goals-drag");
      await gp.mouse.up();
      await gp.waitForFunction(() => {
        const g = window.__harness.useGoals.getState().goals;
        return g.find((x) => x.id === "g2")?.manualRank === 0 && g.find((x) => x.id === "g1")?.manualRank === 1;
      });
      await gp.getByRole("button", { name: "新目标" }).click();
      await gp.getByPlaceholder("想达成什么?").fill("学会弹吉他");
      await gp.getByRole("button", { name: "选个日子" }).click();
      await gp.locator('.goal-date-pop [data-day="2025-03-28"]').click();
      await gp.getByRole("button", { name: "3月28日 · 还有 23 天" }).click();
      await gp.locator(".goal-date-pop .month-picker").waitFor();
      await screen(gp, "goals-form-calendar");
      assert.deepEqual(page.errors, []);
      assert.deepEqual(gp.errors, []);
    },
  },
  {
    name: "starting and stopping a pomodoro from the focus view; its statistics",
    contextOptions,
    async run({ context }) {
      const rec = (id, start, min, more = {}) => ({ id, startAt: at(start), endAt: new Date(Date.parse(at(start)) + min * 60_000).toISOString(), endedBy: "done", mode: "pomodoro", pausedMs: 0, ...more });
      const records = [
        rec("f1", "2025-03-05T09:00", 25, { todoId: "t1" }),
        rec("f2", "2025-03-05T09:35", 25),
        rec("f3", "2025-03-04T20:10", 25),
        rec("f4", "2025-03-03T10:00", 42, { endedBy: "stopped", mode: "stopwatch" }),
        rec("f5", "2025-02-26T15:00", 18, { endedBy: "stopped" }),
      ];
      const page = await open(context, "focus", { records, todos: [todo("t1", "写季度总结", { pomoEstimate: 3 })] });
      await page.getByTestId("focus-view").waitFor();
      await page.getByTestId("focus-14").getByText("最长的一天 3月5日 · 50 分").waitFor();
      await screen(page, "focus-stats");
      await page.getByRole("button", { name: "关联一条待办" }).click();
      await page.getByRole("option", { name: /写季度总结/ }).click();
      await page.getByTestId("focus-estimate").getByText("已做 1 / 预估 3").waitFor();
      await page.getByRole("button", { name: "开始", exact: true }).click();
      await page.getByText("专注中").waitFor();
      await page.getByTestId("focus-estimate").getByText("第 2 个 · 预估 3").waitFor();
      await page.clock.runFor(65_000);
      await page.getByTestId("focus-time").getByText("23:55").waitFor();
      await screen(page, "focus-running");
      await page.getByRole("button", { name: "结束" }).click();
      await page.getByText("没在跑").waitFor();
      const got = await state(page, () => window.__harness.useFocus.getState().records[0]);
      assert.equal(got.endedBy, "stopped");
      assert.equal(got.mode, "pomodoro");
      await page.getByText("提前结束").first().waitFor();
      await page.getByRole("button", { name: "日历" }).click();
      await page.getByText("2025 年 3 月").waitFor();
      await screen(page, "focus-calendar");
      assert.deepEqual(page.errors, []);
    },
  },
  {
    name: "the views at the phone size and in the dark theme",
    contextOptions,
    async run({ context }) {
      const phone = { width: 390, height: 844 };
      const habits = [{ id: "h1", title: "跑步", cadence: { per: "day", times: 1 }, createdAt: at("2025-02-01T08:00"), checkIns: ["2025-03-04"] }];
      const goals = [{ id: "g1", title: "跑完半马", createdAt: at("2025-01-01T08:00"), targetAt: "2025-04-20", targetNote: "21 公里不停", progress: 45 }];
      const records = [{ id: "f1", startAt: at("2025-03-05T09:00"), endAt: at("2025-03-05T09:25"), endedBy: "done", mode: "pomodoro", pausedMs: 0 }];
      for (const [view, seed, name] of [
        ["reminders", { events: [event("e1", "周会", "2025-03-05T15:00")], care: { water: true } }, "reminders-phone"],
        ["habits", { habits }, "habits-phone"],
        ["goals", { goals }, "goals-phone"],
        ["focus", { records }, "focus-phone"],
        ["focus", { records, theme: "dark" }, "focus-dark"],
        ["reminders", { events: [event("e1", "周会", "2025-03-05T15:00")], theme: "dark" }, "reminders-dark"],
      ]) {
        const page = await open(context, view, seed, name.endsWith("dark") ? undefined : phone);
        await page.getByTestId(view + "-view").waitFor();
        await screen(page, name);
        assert.deepEqual(page.errors, [], name);
        await page.close();
      }
      const gp = await open(context, "goals", { goals }, phone);
      await gp.getByRole("button", { name: "新目标" }).click();
      await gp.getByRole("button", { name: "选个日子" }).click();
      await gp.locator(".goal-date-pop .month-picker").waitFor();
      await screen(gp, "goals-form-calendar-phone");
      await gp.close();
      // Narrow, the rules tab stacks the list above the rule's card; between 760 and 1200 the card floats.
      for (const [viewport, name] of [[phone, "reminders-rules-phone"], [{ width: 1000, height: 800 }, "reminders-rules-overlay"]]) {
        const page = await open(context, "reminders", { care: { water: true } }, viewport);
        await page.getByRole("tab", { name: "规则" }).click();
        const card = page.getByTestId("rule-card");
        await card.waitFor();
        const [list, box] = [await page.getByTestId("rule-todoLead").boundingBox(), await card.boundingBox()];
        if (name.endsWith("phone")) assert.ok(box.y >= list.y + list.height, "the card sits below the list");
        else assert.ok(box.x > 1000 - 320 && box.y < list.y + list.height, "the card floats at the right");
        await screen(page, name);
        assert.deepEqual(page.errors, [], name);
        await page.close();
      }
    },
  },
];
