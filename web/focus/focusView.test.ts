// Statistics across a clock change and midnight: Berlin moves to summer time on 2026-03-29.
process.env.TZ = "Europe/Berlin";
import { describe, expect, it } from "vitest";
import { focusDailySeries, type FocusRecord } from "./focusRules";
import { bestDayText, breakLine, dayBars, defaultCalendarDay, endingChip, focusFace, formatMinSec, monthCells, streamDays } from "./focusView";

const at = (s: string) => new Date(s).getTime();
const rec = (id: string, start: string, end: string, over: Partial<FocusRecord> = {}): FocusRecord => ({
  id,
  startAt: new Date(at(start)).toISOString(),
  endAt: new Date(at(end)).toISOString(),
  endedBy: "done",
  mode: "pomodoro",
  pausedMs: 0,
  ...over,
});

describe("the 14-day statistics", () => {
  const now = at("2026-04-02T10:00");
  const records = [
    rec("a", "2026-03-28T23:50", "2026-03-29T00:15"), // counts for its start day, across midnight
    rec("b", "2026-03-29T01:40", "2026-03-29T03:05"), // across the clock change: 25 real minutes
    rec("c", "2026-03-20T09:00", "2026-03-20T09:25"), // the first of the 14 days
    rec("d", "2026-03-19T09:00", "2026-03-19T09:25"), // one day too early
    rec("e", "2026-04-02T08:00", "2026-04-02T08:50", { endedBy: "stopped", pausedMs: 600_000 }),
    rec("f", "2026-04-03T08:00", "2026-04-03T08:25"), // in the future: counts nowhere
  ];
  it("sums each local day once, oldest first", () => {
    const series = focusDailySeries(records, 14, now);
    expect(series).toHaveLength(14);
    expect(series[0].key).toBe("2026-03-20");
    expect(series[13].key).toBe("2026-04-02");
    const byKey = Object.fromEntries(series.map((d) => [d.key, [d.minutes, d.pomodoros]]));
    expect(byKey["2026-03-20"]).toEqual([25, 1]);
    expect(byKey["2026-03-28"]).toEqual([25, 1]);
    expect(byKey["2026-03-29"]).toEqual([25, 1]);
    expect(byKey["2026-03-30"]).toEqual([0, 0]);
    expect(byKey["2026-04-02"]).toEqual([40, 0]);
    expect(series.reduce((s, d) => s + d.minutes, 0)).toBe(115);
  });

  it("draws bars relative to the best day, today's marked, with weekday letters and tooltips", () => {
    const bars = dayBars(focusDailySeries(records, 14, now), now);
    expect(bars.map((b) => b.height)).toEqual([63, 3, 3, 3, 3, 3, 3, 3, 63, 63, 3, 3, 3, 100]);
    expect(bars[13]).toMatchObject({ today: true, weekday: "四", title: "4月2日 · 40 分 · 0 个番茄" });
    expect(bars[9].weekday).toBe("日");
    expect(bestDayText(focusDailySeries(records, 14, now))).toBe("最长的一天 4月2日 · 40 分");
  });

  it("groups the history by start day, newest first", () => {
    const days = streamDays(records, now);
    expect(days.map((d) => [d.label, d.minutes, d.pomodoros])).toEqual([
      ["4月3日", 0, 0],
      ["今天", 40, 0],
      ["3月29日", 25, 1],
      ["3月28日", 25, 1],
      ["3月20日", 25, 1],
      ["3月19日", 25, 1],
    ]);
  });

  it("fills the month grid from the week start with levels by the best day", () => {
    const cells = monthCells(records, 2026, 2, 1, now);
    expect(cells).toHaveLength(42);
    expect(cells[0].key).toBe("2026-02-23");
    expect(cells.find((c) => c.key === "2026-03-29")).toMatchObject({ minutes: 25, level: 3, inMonth: true });
    expect(cells.find((c) => c.key === "2026-04-02")).toMatchObject({ minutes: 40, level: 4, today: true });
    expect(cells.find((c) => c.key === "2026-04-03")).toMatchObject({ future: true, minutes: 0, inMonth: false });
    expect(defaultCalendarDay(records, 2026, 2, now)).toBe("2026-04-02");
    expect(defaultCalendarDay([], 2026, 1, now)).toBe("2026-04-02");
    expect(defaultCalendarDay(records.filter((r) => r.id !== "e"), 2026, 2, now)).toBe("2026-03-29");
  });
});

describe("the main card", () => {
  it.each([
    [0, "0:00"],
    [187_000, "3:07"],
    [25 * 60_000, "25:00"],
    [-5, "0:00"],
  ])("%i ms reads %s", (ms, text) => {
    expect(formatMinSec(ms)).toBe(text);
  });

  it.each([
    [false, false, null, 0, "休息一下 · 结束后开始下一个"],
    [false, true, { plannedMin: 25 }, 0, "休息一下 · 结束后自动开始下一个"],
    [false, true, { plannedMin: 25 }, 3, "休息一下 · 这一个等你亲手开"],
    [true, false, { plannedMin: 25 }, 0, "长休息 · 结束后开始下一个"],
    [true, true, { plannedMin: 25 }, 0, "长休息 · 这一个等你亲手开"],
  ])("break line (long %s, auto-next %s)", (long, on, plan, chain, text) => {
    expect(breakLine(long, on, plan, chain)).toBe(text);
  });

  it("counts a pomodoro down, a stopwatch up, and a break's arc up as it runs out", () => {
    const base = { breakAt: null, breakLong: false, breakPlan: null, autoChain: 0 };
    const pomo = { startAt: 0, lastTick: 0, mode: "pomodoro" as const, plannedMs: 25 * 60_000, byUser: true, pausedAt: null, pausedMs: 0 };
    expect(focusFace("running", "pomodoro", { ...base, active: pomo }, 60_000, false)).toEqual({ time: "24:00", line: "还剩", arc: 1 / 25 });
    const watch = { ...pomo, mode: "stopwatch" as const, plannedMs: null };
    expect(focusFace("running", "stopwatch", { ...base, active: watch }, 90_000, false)).toEqual({ time: "1:30", line: "已专注", arc: "full" });
    const brk = { ...base, active: null, breakAt: 0 };
    const face = focusFace("break", "pomodoro", brk, 60_000, false);
    expect(face.time).toBe("4:00");
    expect(face.arc).toBeCloseTo(0.2);
    expect(focusFace("idle", "stopwatch", { ...base, active: null }, 0, false)).toEqual({ time: "0:00", line: "正计时 · 还没开始", arc: null });
  });

  it.each([
    [{ endedBy: "done", mode: "pomodoro" }, "跑满了"],
    [{ endedBy: "stopped", mode: "pomodoro" }, "提前结束"],
    [{ endedBy: "stopped", mode: "stopwatch" }, ""],
    [{ endedBy: "sleep", mode: "pomodoro" }, "睡眠截断"],
    [{ endedBy: "lost", mode: "stopwatch" }, "没收尾"],
  ] as const)("ending chip %j", (over, text) => {
    expect(endingChip(rec("x", "2026-04-01T08:00", "2026-04-01T08:25", over))).toBe(text);
  });
});
