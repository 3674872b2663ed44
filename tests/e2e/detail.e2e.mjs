import assert from "node:assert/strict";
import { openView, screen } from "./plannerHarness.mjs";

const at = (s) => new Date(s).toISOString();
const ev = (id, title, start, end, more = {}) => ({
  id,
  title,
  startAt: at(start),
  ...(end ? { endAt: at(end) } : {}),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [{ at: at("2025-03-01T08:00"), text: "创建" }],
  ...more,
});
const todo = (id, title, due, more = {}) => ({
  id,
  title,
  ...(due ? { dueAt: at(due) } : {}),
  priority: "mid",
  done: false,
  activity: [],
  ...more,
});

const state = (page) =>
  page.evaluate(() => {
    const s = window.__harness.useSchedule.getState();
    return { events: s.events, todos: s.todos };
  });

const SEED = {
  day: "2025-03-03",
  events: [
    ev("e1", "产品评审", "2025-03-03T14:00", "2025-03-03T15:30", {
      location: "三楼会议室",
      url: "https://meet.example.com/abc",
      subtasks: [
        { id: "s1", title: "带上原型", done: true },
        { id: "s2", title: "准备问题", done: false },
      ],
      note: "## 议程\n- [x] 回顾\n- [ ] 定下一步",
    }),
    ev("w1", "周会", "2025-03-03T10:00", "2025-03-03T11:00", { repeat: "weekly" }),
  ],
  todos: [
    todo("t1", "交周报", "2025-03-03T17:00", { priority: "high", note: "写完发给组长" }),
    todo("t2", "买牛奶", "2025-03-04T00:00", { allDay: true }),
  ],
};

export const tests = [];

for (const theme of ["light", "dark"]) {
  tests.push({
    name: `detail panels of an event and a to-do (${theme})`,
    async run({ context }) {
      const page = await openView(context, "detail", {
        ...SEED,
        theme,
        sels: [
          { kind: "event", id: "e1", day: "2025-03-03" },
          { kind: "todo", id: "t1" },
        ],
      });
      await page.getByText("进入会议").waitFor();
      await page.getByText("准备清单").waitFor();
      await screen(page, `detail-event-${theme}`);
      await page.getByTestId("pick-t1").click();
      await page.getByText("高优先级").waitFor();
      await screen(page, `detail-todo-${theme}`);
      assert.deepEqual(page.harnessErrors, []);
    },
  });
}

tests.push({
  name: "a blank title is put back on blur and never stored",
  async run({ context }) {
    const page = await openView(context, "detail", { ...SEED, sels: [{ kind: "todo", id: "t1" }] });
    const title = page.getByLabel("标题");
    await title.fill("");
    await page.keyboard.type("  ");
    await title.press("Tab");
    await page.getByText("标题不能为空,已还原").waitFor();
    assert.equal(await title.inputValue(), "交周报");
    assert.equal((await state(page)).todos[0].title, "交周报");
    await title.fill("交周报和月报");
    await title.press("Enter");
    await page.getByText("标题改成「交周报和月报」").waitFor();
    assert.equal((await state(page)).todos[0].title, "交周报和月报");
  },
});

tests.push({
  name: "the note saves after typing stops, refuses over 2,000 characters and keeps the text across items",
  async run({ context }) {
    const page = await openView(context, "detail", {
      ...SEED,
      sels: [
        { kind: "todo", id: "t1" },
        { kind: "todo", id: "t2" },
      ],
    });
    const note = page.getByTestId("detail-note-input");
    await note.click();
    await page.keyboard.press("End");
    await page.keyboard.type("。");
    const t0 = Date.now();
    await page.waitForFunction(() => window.__harness.useSchedule.getState().todos[0].note === "写完发给组长。");
    assert.ok(Date.now() - t0 >= 500, "saved no earlier than about 600 ms after the last key");
    // Over the limit: nothing saved, the counter says so.
    await page.evaluate(() => {
      const el = document.querySelector('[data-testid="detail-note-input"]');
      el.focus();
      document.execCommand("insertText", false, "长".repeat(2000));
    });
    await page.getByTestId("note-counter").filter({ hasText: "这些字还没保存" }).waitFor();
    assert.match(await page.getByTestId("note-counter").textContent(), /^超出 \d+ 字 · 这些字还没保存 \d+ \/ 2,000$/);
    await page.getByTestId("pick-t2").click();
    await page.waitForFunction(() => document.querySelector('input[aria-label="标题"]')?.value === "买牛奶");
    assert.equal((await state(page)).todos[0].note, "写完发给组长。");
    await page.getByTestId("pick-t1").click();
    await page.getByTestId("note-counter").filter({ hasText: "这些字还没保存" }).waitFor();
    await screen(page, "note-over-limit");
  },
});

tests.push({
  name: "the note editor renders an attachment chip and its task boxes",
  async run({ context }) {
    const page = await openView(context, "detail", { ...SEED, sels: [{ kind: "event", id: "e1", day: "2025-03-03" }] });
    await page.evaluate(async () => {
      const h = window.__harness;
      const file = {
        name: "议程[草稿].pdf",
        type: "application/pdf",
        size: 2048,
        arrayBuffer: async () => new Uint8Array(2048).buffer,
      };
      await h.useAttachments.getState().add({ kind: "event", id: "e1" }, file);
    });
    const meta = await page.evaluate(() => window.__harness.useAttachments.getState().items[0]);
    await page.evaluate((id) => {
      const s = window.__harness.useSchedule.getState();
      s.updateEvent("e1", {
        note:
          "## 议程\n- [x] 回顾\n- [ ] 定下一步\n[附件:议程\\[草稿\\].pdf](attach:" +
          id +
          ")\n[附件:旧文件.txt](attach:gone1)",
      });
    }, meta.id);
    await page.locator(".note-file-chip", { hasText: "议程[草稿].pdf" }).waitFor();
    await page.locator(".note-file-chip", { hasText: "已移除" }).waitFor();
    assert.equal(await page.locator(".note-file-chip.missing").isDisabled(), true);
    await screen(page, "note-editor-chip");
    await page.getByRole("checkbox", { name: "标记为完成" }).click();
    await page.waitForFunction(() => window.__harness.useSchedule.getState().events[0].note.includes("- [x] 定下一步"));
  },
});

tests.push({
  name: "editing one occurrence's title in scope one detaches it",
  async run({ context }) {
    const page = await openView(context, "editor", { ...SEED, editor: { type: "event", id: "w1", day: "2025-03-10" } });
    await page.getByText("只改这一次(3月10日)").waitFor();
    await screen(page, "editor-occurrence");
    await page.getByLabel("标题").fill("周会(改到线上)");
    await page.getByRole("button", { name: "保存" }).click();
    await page.getByTestId("editor-closed").waitFor();
    const { events } = await state(page);
    const series = events.find((e) => e.id === "w1");
    const copy = events.find((e) => e.movedFrom);
    assert.deepEqual(series.skippedOn, ["2025-03-10"]);
    assert.equal(series.title, "周会");
    assert.equal(copy.title, "周会(改到线上)");
    assert.equal(copy.startAt, at("2025-03-10T10:00"));
  },
});

tests.push({
  name: "the editor refuses an end before the start",
  async run({ context }) {
    const page = await openView(context, "editor", { ...SEED, editor: { type: "event", id: "e1" } });
    await page.getByLabel("结束日期", { exact: true }).fill("2025-03-03");
    await page.getByLabel("开始时间").fill("22:00");
    await page.getByLabel("结束时间").fill("01:00");
    await page.getByRole("button", { name: "保存" }).click();
    await page.getByRole("alert").filter({ hasText: "结束日期和时间不能早于开始。" }).waitFor();
    await screen(page, "editor-refusal");
    assert.equal((await state(page)).events[0].endAt, at("2025-03-03T15:30"));
  },
});

tests.push({
  name: "the repeat editor on 31 January warns about months without a 31st",
  async run({ context }) {
    const page = await openView(context, "repeat", {
      ...SEED,
      repeat: { repeat: "none", firstAt: at("2025-01-31T09:00") },
    });
    await page.getByRole("button", { name: "每月 31" }).click();
    await page.getByText("2、4、6、9、11 月没有 31 号,那几个月直接跳过,不挪到月底。").waitFor();
    await screen(page, "repeat-editor");
    await page.getByRole("button", { name: "改成「最后一天」" }).click();
    assert.equal(await page.getByRole("button", { name: "自定义" }).getAttribute("aria-pressed"), "true");
    await page.getByRole("button", { name: "用这个" }).click();
    const calls = await page.evaluate(() => window.__harness.calls);
    assert.deepEqual(calls.at(-1), [
      "pick",
      { repeat: "custom", custom: { unit: "month", every: 1, weekdays: [], until: { kind: "forever" }, monthDay: -1 } },
    ]);
  },
});
