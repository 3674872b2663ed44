process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import {
  monthDayWarning,
  nextOccurrenceDays,
  repeatPresetOf,
  repeatRuleOf,
  repeatStateOf,
  repeatSummary,
  type RepeatState,
} from "./repeat";

// Friday 31 January 2025, 09:00.
const F = new Date("2025-01-31T09:00").toISOString();
const base = repeatStateOf("weekly", undefined, F);
const st = (p: Partial<RepeatState>): RepeatState => ({ ...base, ...p });

describe("repeatStateOf", () => {
  it.each([
    ["none", "none", undefined, { off: true }],
    ["daily", "daily", undefined, { weekdays: [0, 1, 2, 3, 4, 5, 6] }],
    ["weekdays", "weekdays", undefined, { weekdays: [1, 2, 3, 4, 5] }],
    ["weekly", "weekly", undefined, {}],
    ["monthly", "monthly", undefined, { monthly: true, weekdays: [] }],
    [
      "custom month rule",
      "custom",
      { unit: "month", every: 2, weekdays: [], until: { kind: "count", count: 10 }, monthDay: -1 },
      { monthly: true, every: 2, weekdays: [5], until: { kind: "count", count: 10 }, monthDay: -1 },
    ],
    [
      "custom week rule without weekdays",
      "custom",
      { every: 3, weekdays: [], until: { kind: "forever" } },
      { every: 3 },
    ],
  ] as const)("%s", (_n, repeat, custom, want) => {
    expect(repeatStateOf(repeat, custom as never, F)).toEqual({ ...base, ...want });
  });
  it("the first start gives the weekday and day of month", () => {
    expect([base.weekdays, base.monthDay]).toEqual([[5], 31]);
  });
});

describe("repeatPresetOf and repeatRuleOf", () => {
  it.each([
    ["off", st({ off: true }), "none", { repeat: "none" }],
    ["all seven days", st({ weekdays: [6, 0, 1, 2, 3, 4, 5] }), "daily", { repeat: "daily" }],
    ["Monday to Friday chosen by hand", st({ weekdays: [5, 4, 3, 2, 1] }), "weekdays", { repeat: "weekdays" }],
    ["the first start's weekday", st({ weekdays: [5] }), "weekly", { repeat: "weekly" }],
    [
      "another weekday",
      st({ weekdays: [1, 3] }),
      "custom",
      { repeat: "custom", custom: { unit: "week", every: 1, weekdays: [1, 3], until: { kind: "forever" } } },
    ],
    [
      "every 2 weeks",
      st({ every: 2 }),
      "custom",
      { repeat: "custom", custom: { unit: "week", every: 2, weekdays: [5], until: { kind: "forever" } } },
    ],
    [
      "ending after 10 times",
      st({ weekdays: [0, 1, 2, 3, 4, 5, 6], until: { kind: "count", count: 10 } }),
      "custom",
      {
        repeat: "custom",
        custom: { unit: "week", every: 1, weekdays: [0, 1, 2, 3, 4, 5, 6], until: { kind: "count", count: 10 } },
      },
    ],
    ["monthly on the first start's day", st({ monthly: true, weekdays: [] }), "monthly", { repeat: "monthly" }],
    [
      "monthly on the last day",
      st({ monthly: true, weekdays: [], monthDay: -1 }),
      "custom",
      { repeat: "custom", custom: { unit: "month", every: 1, weekdays: [], until: { kind: "forever" }, monthDay: -1 } },
    ],
    [
      "a week rule with no weekday falls back to the first start's",
      st({ weekdays: [], every: 2 }),
      "custom",
      { repeat: "custom", custom: { unit: "week", every: 2, weekdays: [5], until: { kind: "forever" } } },
    ],
  ])("%s", (_n, s, preset, rule) => {
    expect(repeatPresetOf(s, F)).toBe(preset);
    expect(repeatRuleOf(s, F)).toEqual(rule);
  });
  it("a rule read back gives the same preset", () => {
    for (const s of [st({ weekdays: [1, 3] }), st({ monthly: true, weekdays: [], monthDay: -1 }), st({ every: 4 })]) {
      const rule = repeatRuleOf(s, F);
      expect(repeatRuleOf(repeatStateOf(rule.repeat, rule.custom, F), F)).toEqual(rule);
    }
  });
});

describe("month-day warnings and the summary", () => {
  it.each([
    [31, "2、4、6、9、11 月没有 31 号,那几个月直接跳过,不挪到月底。"],
    [30, "2 月没有 30 号,2 月直接跳过,不挪到月底。"],
    [29, "平年的 2 月没有 29 号,那些年 2 月直接跳过(闰年正常)。"],
    [28, null],
    [-1, null],
  ])("day %d", (d, want) => {
    expect(monthDayWarning(d)).toBe(want);
  });
  it("monthly on the 31st skips February", () => {
    expect(nextOccurrenceDays({ repeat: "monthly" }, F, "2025-02-01")).toEqual(["2025-03-31", "2025-05-31"]);
  });
  it.each([
    ["monthly", st({ monthly: true, weekdays: [] }), "2025-02-01", "每月 31 号 · 下一次 3月31日 · 之后 5月31日"],
    ["weekly", st({}), "2025-02-01", "每周五 · 下一次 2月7日 · 之后 2月14日"],
    [
      "weekdays",
      st({ weekdays: [1, 2, 3, 4, 5] }),
      "2025-02-01",
      "每个工作日(周一至周五) · 下一次 2月3日 · 之后 2月4日",
    ],
    [
      "last day of the month",
      st({ monthly: true, weekdays: [], monthDay: -1 }),
      "2025-02-01",
      "每月的最后一天 · 下一次 2月28日 · 之后 3月31日",
    ],
    ["off", st({ off: true }), "2025-02-01", "不重复"],
    [
      "a count already used up shows no next days",
      st({ weekdays: [5], until: { kind: "count", count: 1 } }),
      "2025-02-01",
      "每周的周五 · 共 1 次",
    ],
  ])("%s", (_n, s, today, want) => {
    expect(repeatSummary(s, F, today)).toBe(want);
  });
});
