process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import type { Todo } from "../records";
import {
  periodHoldsToday,
  periodLabel,
  placePopover,
  priorityLevel,
  relativeDayLabel,
  tagColorClass,
  todoTimeLabel,
  weekStartOf,
} from "./viewLabels";

const NOW = new Date("2025-03-05T10:00:00").getTime(); // a Wednesday
const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
const todo = (extra: Partial<Todo>): Todo => ({ id: "i1", title: "t", priority: "mid", done: false, ...extra });

describe("relativeDayLabel", () => {
  it.each([
    ["2025-03-05 08:00", false, "今天"],
    ["2025-03-06 08:00", false, "明天"],
    ["2025-03-07 08:00", false, "后天"],
    ["2025-03-04 23:59", false, "昨天"],
    ["2025-03-10 08:00", false, "3 月 10 日 周一"],
    ["2025-03-10 08:00", true, "3 月 10 日"],
    ["2024-12-31 08:00", false, "2024 年 12 月 31 日 周二"],
  ] as const)("%s", (t, bare, want) => {
    expect(relativeDayLabel(L(t), NOW, bare)).toBe(want);
  });
});

describe("todoTimeLabel", () => {
  it.each([
    [{}, "没定日期"],
    [{ dueAt: L("2025-03-06 15:00") }, "明天 15:00"],
    [{ dueAt: L("2025-03-05 09:00") }, "今天 逾期 · 09:00 前"],
    [{ dueAt: L("2025-03-04 09:00") }, "昨天 09:00"],
    [{ dueAt: L("2025-03-10 00:00"), allDay: true as const }, "3 月 10 日 周一"],
    [{ dueAt: L("2025-03-06 09:00"), endAt: L("2025-03-06 11:00") }, "3月6日 09:00 – 11:00"],
  ])("%j", (extra, want) => {
    expect(todoTimeLabel(todo(extra), false, NOW)).toBe(want);
  });
});

describe("weeks and periods", () => {
  it.each([
    ["2025-03-05", 1, "2025-03-03"],
    ["2025-03-05", 0, "2025-03-02"],
    ["2025-03-09", 1, "2025-03-03"],
    ["2025-03-09", 0, "2025-03-09"],
    ["2025-03-03", 1, "2025-03-03"],
  ])("weekStartOf(%s, %i)", (day, ws, want) => {
    expect(weekStartOf(day, ws)).toBe(want);
  });

  it.each([
    ["2025-03-05", "day", "3月5日 周三"],
    ["2026-01-02", "day", "2026年1月2日 周五"],
    ["2025-03-05", "week", "3月3日 – 3月9日"],
    ["2025-12-31", "week", "2025年12月29日 – 2026年1月4日"],
    ["2024-06-12", "week", "2024年6月10日 – 2024年6月16日"],
    ["2025-03-05", "month", "2025年3月"],
  ] as const)("periodLabel(%s, %s)", (anchor, scale, want) => {
    expect(periodLabel(anchor, scale, NOW, 1)).toBe(want);
  });

  it.each([
    ["2025-03-05", "day", true],
    ["2025-03-06", "day", false],
    ["2025-03-09", "week", true],
    ["2025-03-10", "week", false],
    ["2025-03-31", "month", true],
    ["2025-04-01", "month", false],
  ] as const)("periodHoldsToday(%s, %s)", (anchor, scale, want) => {
    expect(periodHoldsToday(anchor, scale, NOW, 1)).toBe(want);
  });
});

describe("small view helpers", () => {
  it("priority dots and tag colours", () => {
    expect(["high", "mid", "low", "none"].map(priorityLevel)).toEqual(["3", "2", "1", undefined]);
    expect(["a", "b", "e", "zz"].map((t) => tagColorClass(t, ["a", "b", "c", "d", "e"]))).toEqual([
      "tc-0",
      "tc-1",
      "tc-0",
      "tc-0",
    ]);
  });
  it("popovers stay inside the window and flip above when they would run off the bottom", () => {
    const vp = { width: 800, height: 600 };
    expect(placePopover({ left: 100, top: 100, bottom: 120 }, { width: 200, height: 100 }, vp)).toEqual({
      left: 100,
      top: 126,
    });
    expect(placePopover({ left: 700, top: 100, bottom: 120 }, { width: 200, height: 100 }, vp)).toEqual({
      left: 592,
      top: 126,
    });
    expect(placePopover({ left: 0, top: 550, bottom: 570 }, { width: 200, height: 100 }, vp)).toEqual({
      left: 8,
      top: 444,
    });
    expect(placePopover({ left: 0, top: 50, bottom: 70 }, { width: 200, height: 580 }, vp)).toEqual({
      left: 8,
      top: 8,
    });
  });
});
