import { describe, expect, it } from "vitest";
import {
  dayKeyOf,
  focusByTodo,
  focusDailySeries,
  focusEndText,
  focusRecordsBetween,
  focusTotals,
  lastFocusDay,
  pomodorosForTodo,
  todayFocusTotals,
  type FocusRecord,
} from "./focusRules";

// Local times, so the day keys hold in any time zone.
const at = (d: number, h: number, m = 0) => new Date(2026, 11, d, h, m).getTime();
const NOW = at(21, 18);
let n = 0;
const rec = (start: number, minutes: number, over: Partial<FocusRecord> = {}): FocusRecord => ({
  id: "f" + ++n,
  startAt: new Date(start).toISOString(),
  endAt: new Date(start + minutes * 60_000).toISOString(),
  endedBy: "done",
  mode: "pomodoro",
  pausedMs: 0,
  ...over,
});

const records = [
  rec(at(21, 9), 25, { todoId: "a" }),
  rec(at(21, 10), 30, { endedBy: "stopped", todoId: "b", pausedMs: 5 * 60_000 }),
  rec(at(20, 9), 25, { todoId: "a" }),
  rec(at(19, 9), 40, { mode: "stopwatch", endedBy: "stopped" }),
  rec(at(22, 9), 25, { todoId: "a" }), // a future record: counts nowhere
];

describe("statistics", () => {
  it("totals, today, per to-do and ranges skip future records", () => {
    expect(focusTotals(records, NOW)).toEqual({ pomodoros: 2, minutes: 25 + 25 + 25 + 40 });
    expect(todayFocusTotals(records, NOW)).toEqual({ pomodoros: 1, minutes: 50 });
    expect(pomodorosForTodo(records, "a")).toBe(3);
    expect(focusByTodo(records, NOW)).toEqual({ rows: [{ todoId: "a", minutes: 50 }, { todoId: "b", minutes: 25 }], loose: 40 });
    expect(focusRecordsBetween(records, "2026-12-20", null, NOW)).toHaveLength(3);
    expect(focusRecordsBetween(records, null, "2026-12-19", NOW)).toHaveLength(1);
    expect(lastFocusDay(records, NOW)).toBe("2026-12-21");
    expect(lastFocusDay([], NOW)).toBeNull();
  });

  it("the daily series runs oldest first and fills empty days", () => {
    const series = focusDailySeries(records, 4, NOW);
    expect(series.map((d) => d.key)).toEqual(["2026-12-18", "2026-12-19", "2026-12-20", "2026-12-21"]);
    expect(series.map((d) => [d.minutes, d.pomodoros])).toEqual([[0, 0], [40, 0], [25, 1], [50, 1]]);
    expect(dayKeyOf(at(1, 0))).toBe("2026-12-01");
  });

  it.each([
    ["done", "这一段跑完了"],
    ["stopped", "你停下的 —— 已经专注的 25 分钟记下了"],
    ["sleep", "电脑睡过去了 —— 记到 10:30(最后一次确认你还在的时刻)"],
    ["lost", "上次没收尾 —— 只能记到 10:30,那是最后一次心跳"],
    ["odd", "odd"],
  ])("end text for %s", (endedBy, text) => {
    expect(focusEndText(rec(at(21, 10), 30, { endedBy, pausedMs: 5 * 60_000 }))).toBe(text);
  });
});
