process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import type { ScheduleEvent, Todo } from "../records";
import { idleStats, nextRows, overdueRows } from "./idle";

const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
const NOW = new Date("2025-03-05T10:00:00").getTime(); // Wednesday
const td = (id: string, over: Partial<Todo> = {}): Todo => ({ id, title: id, priority: "mid", done: false, ...over });
const ev = (id: string, startAt: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id,
  title: id,
  startAt: L(startAt),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...over,
});

describe("idle stats", () => {
  it("counts done to-dos and done occurrences today and this week, and the overdue", () => {
    const todos = [
      td("t1", { done: true, doneAt: L("2025-03-05 09:00") }),
      td("t2", { done: true, doneAt: L("2025-03-03 09:00") }),
      td("t3", { done: true, dueAt: L("2025-03-04 09:00") }),
      td("t4", { done: true, doneAt: L("2025-03-02 09:00") }),
      td("t5", { done: true, abandonedAt: L("2025-03-05 09:00"), doneAt: L("2025-03-05 09:00") }),
      td("o1", { dueAt: L("2025-03-05 08:00") }),
      td("o2", { dueAt: L("2025-03-01 08:00") }),
    ];
    const events = [
      ev("e1", "2025-03-05 08:00", { doneOn: ["2025-03-05"] }),
      ev("daily", "2025-03-01 07:00", { repeat: "daily", doneOn: ["2025-03-03", "2025-03-04", "2025-03-06"] }),
    ];
    expect(idleStats(todos, events, NOW, 1)).toEqual({ today: 2, week: 6, overdue: 2 });
    expect(idleStats(todos, events, NOW, 0).week).toBe(7);
  });
});

describe("next and overdue rows", () => {
  it("lists timed items of the next 8 days from now, sorted, at most 6, never all-day or untimed", () => {
    const todos = [
      td("late", { dueAt: L("2025-03-12 23:00") }),
      td("over", { dueAt: L("2025-03-13 00:00") }),
      td("past", { dueAt: L("2025-03-05 09:00") }),
      td("soon", { dueAt: L("2025-03-05 11:00") }),
      td("allday", { dueAt: L("2025-03-06 00:00"), allDay: true }),
      td("untimed"),
    ];
    const events = [
      ev("e-past", "2025-03-05 09:30"),
      ev("e-next", "2025-03-05 10:30"),
      ev("e-all", "2025-03-06 00:00", { allDay: true }),
      ev("e-done", "2025-03-07 09:00", { doneOn: ["2025-03-07"] }),
      ev("weekly", "2025-02-27 08:00", { repeat: "weekly" }),
    ];
    const rows = nextRows(todos, events, NOW);
    expect(rows.map((r) => r.id)).toEqual(["e-next", "soon", "weekly", "late"]);
    expect(rows[2]).toMatchObject({ kind: "event", day: "2025-03-06", repeating: true });
    const many = Array.from({ length: 9 }, (_, i) => td("m" + i, { dueAt: L("2025-03-06 1" + i + ":00") }));
    expect(nextRows(many, [], NOW)).toHaveLength(6);
  });
  it("overdue rows: the first four", () => {
    const todos = Array.from({ length: 6 }, (_, i) => td("o" + i, { dueAt: L("2025-03-0" + (i + 1) + " 08:00") }));
    expect(overdueRows(todos, NOW).map((t) => t.id)).toEqual(["o0", "o1", "o2", "o3"]);
  });
});
