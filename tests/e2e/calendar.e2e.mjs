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
  activity: [],
  ...more,
});
const todo = (id, title, due, more = {}) => ({
  id,
  title,
  ...(due ? { dueAt: at(due) } : {}),
  priority: "mid",
  done: false,
  ...more,
});

/** A week of a seeded schedule around the page's today. */
function seedFor(today) {
  const d = (offset, clock) => {
    const [y, m, dd] = today.split("-").map(Number);
    const [h, mi] = clock.split(":").map(Number);
    return new Date(y, m - 1, dd + offset, h, mi);
  };
  return {
    day: today,
    events: [
      ev("e1", "开会", d(0, "09:00"), d(0, "10:00"), { location: "三楼会议室" }),
      ev("e2", "和设计评审", d(0, "09:30"), d(0, "10:30")),
      ev("e3", "午饭", d(0, "12:00"), d(0, "13:00")),
      ev("e4", "晨跑", d(-10, "07:00"), d(-10, "07:30"), { repeat: "daily" }),
      ev("e5", "周会", d(-7, "15:00"), d(-7, "16:00"), { repeat: "weekly" }),
      ev("e6", "出差", d(1, "00:00"), d(3, "00:00"), { allDay: true }),
      ev("e7", "看牙", d(2, "16:30"), d(2, "17:15")),
      ev("e8", "读书会", d(-2, "19:00"), d(-2, "20:30"), { doneOn: [] }),
    ],
    todos: [
      todo("t1", "交周报", d(0, "17:00"), { priority: "high" }),
      todo("t2", "买牛奶", d(0, "00:00"), { allDay: true }),
      todo("t3", "报销单", d(-2, "10:00")),
      todo("t4", "订机票", d(1, "11:00"), { endAt: at(d(1, "12:00")) }),
    ],
  };
}

const todayKey = () => {
  const n = new Date();
  return `${n.getFullYear()}-${String(n.getMonth() + 1).padStart(2, "0")}-${String(n.getDate()).padStart(2, "0")}`;
};

export const tests = [];

for (const theme of ["light", "dark"]) {
  for (const view of ["day", "week", "month", "timeline", "timeline-week", "timeline-month"]) {
    tests.push({
      name: `${view} view with seeded items (${theme})`,
      async run({ context }) {
        const page = await openView(context, view, { ...seedFor(todayKey()), theme });
        await page.getByText("开会").first().waitFor();
        await screen(page, `calendar-${view}-${theme}`);
        assert.deepEqual(page.harnessErrors, []);
      },
    });
  }
}

tests.push({
  name: "the timeline's gap button creates an event on the gap",
  async run({ context }) {
    const seed = {
      day: "2025-03-03",
      events: [
        ev("a", "早会", "2025-03-03T09:00", "2025-03-03T10:00"),
        ev("b", "评审", "2025-03-03T11:30", "2025-03-03T12:00"),
      ],
    };
    const page = await openView(context, "timeline", seed);
    await page.getByRole("button", { name: "1.5 小时空着 · 安排点什么" }).click();
    const calls = await page.evaluate(() => window.__harness.calls);
    assert.deepEqual(calls.at(-1), ["create", at("2025-03-03T10:00"), at("2025-03-03T11:00")]);
  },
});

tests.push({
  name: "dragging an event's lower edge shows the new span with an undo",
  async run({ context }) {
    const seed = { day: "2025-03-03", events: [ev("m", "开会", "2025-03-03T09:00", "2025-03-03T10:00")] };
    const page = await openView(context, "day", seed);
    const grip = page.locator('[data-event-id="m"] .cgrip.bottom');
    const box = await grip.boundingBox();
    const hourH = await page.evaluate(() => {
      const b = document.querySelector('[data-event-id="m"]');
      return (b.getBoundingClientRect().height + 2) / 1;
    });
    await page.mouse.move(box.x + 20, box.y + 3);
    await page.mouse.down();
    await page.mouse.move(box.x + 20, box.y + 3 - hourH * 0.75, { steps: 5 });
    await page.mouse.up();
    await page.getByText("「开会」改为 09:00 – 09:15").waitFor();
    await screen(page, "calendar-resize-toast");
    await page.getByRole("button", { name: "撤销" }).click();
    await page.waitForFunction(
      () => window.__harness.useSchedule.getState().events[0].endAt === new Date("2025-03-03T10:00").toISOString(),
    );
  },
});

tests.push({
  name: "in the today workspace the timeline's gap button opens 新建日程 on the gap",
  async run({ context }) {
    const seed = {
      day: "2025-03-03",
      workspace: { pane: "line", view: "day" },
      events: [
        ev("a", "早会", "2025-03-03T09:00", "2025-03-03T10:00"),
        ev("b", "评审", "2025-03-03T11:30", "2025-03-03T12:00"),
      ],
    };
    const page = await openView(context, "workspace", seed, { width: 1280, height: 800 });
    await page.getByRole("button", { name: "1.5 小时空着 · 安排点什么" }).click();
    const dialog = page.getByTestId("item-editor");
    await dialog.getByRole("heading", { name: "新建日程" }).waitFor();
    assert.equal(await dialog.getByLabel("开始时间").inputValue(), "10:00");
    assert.equal(await dialog.getByLabel("结束时间").inputValue(), "11:00");
    await screen(page, "workspace-timeline-new-event");
    await dialog.getByLabel("标题").fill("写方案");
    await dialog.getByRole("button", { name: "保存" }).click();
    await page.getByText("已加:写方案  3月3日 10:00–11:00").waitFor();
    const events = await page.evaluate(() => window.__harness.useSchedule.getState().events);
    const made = events.find((e) => e.title === "写方案");
    assert.deepEqual([made.startAt, made.endAt], [at("2025-03-03T10:00"), at("2025-03-03T11:00")]);
  },
});

for (const [pane, view] of [
  ["cal", "week"],
  ["cal", "month"],
  ["cal", "day"],
  ["line", "week"],
]) {
  tests.push({
    name: `the today workspace shows the ${pane} pane at ${view} scale with the detail column`,
    async run({ context }) {
      const seed = { ...seedFor(todayKey()), workspace: { pane, view } };
      const page = await openView(context, "workspace", seed, { width: 1280, height: 800 });
      await page.getByText("开会").first().waitFor();
      await page.getByText("开会").first().click();
      await page.getByTestId("item-detail").waitFor();
      await screen(page, `workspace-${pane}-${view}`);
    },
  });
}
