process.env.TZ = "Asia/Shanghai";
import { afterEach, describe, expect, it } from "vitest";
import { applyWeekStart } from "../dates";
import type { ScheduleEvent, Todo } from "../records";
import { occurrencesOn } from "../recurrence";
import { dayGridItems, dayRangeTimes, monthCells } from "./gridData";
import { fitHourRange } from "./hours";

afterEach(() => applyWeekStart(1));
const iso = (s: string) => new Date(s).toISOString();
const ev = (id: string, start: string, end?: string, more: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id,
  title: id,
  startAt: iso(start),
  ...(end ? { endAt: iso(end) } : {}),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...more,
});
const todo = (id: string, due?: string, more: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  ...(due ? { dueAt: iso(due) } : {}),
  priority: "mid",
  done: false,
  ...more,
});

describe("monthCells", () => {
  const now = new Date("2025-03-10T12:00").getTime();
  const events = [
    ev("standup", "2025-03-03T09:30", "2025-03-03T09:45", { repeat: "weekdays" }),
    ev("dinner", "2025-03-12T19:00", "2025-03-12T21:00"),
    ev("trip", "2025-03-12T00:00", "2025-03-14T00:00", { allDay: true }),
    ev("review", "2025-03-05T15:00", undefined, { repeat: "weekly", skippedOn: ["2025-03-12"] }),
    ev("done", "2025-03-12T08:00", undefined, { doneOn: ["2025-03-12"] }),
  ];
  const todos = [
    todo("pay", "2025-03-12T10:00"),
    todo("late", "2025-03-08T10:00"),
    todo("closed", "2025-03-12T11:00", { done: true }),
  ];
  const cells = monthCells(events, todos, "2025-03-15", now);
  const cell = (day: string) => cells.find((c) => c.day === day)!;

  it("42 cells, the other months' dimmed", () => {
    expect(cells).toHaveLength(42);
    expect([cells[0].day, cells[0].inMonth, cell("2025-03-01").inMonth]).toEqual(["2025-02-24", false, true]);
  });
  it("a day's chips in time order, untimed first; every-day series go to the bar; skips and done to-dos left out", () => {
    const c = cell("2025-03-12");
    expect(c.chips.map((x) => x.id)).toEqual(["trip", "done", "pay", "dinner"]);
    expect(c.chips.map((x) => x.at)).toEqual([0, 0 + (60 / 900) * 100, (180 / 900) * 100, (720 / 900) * 100]);
    expect(c.chips.find((x) => x.id === "done")!.done).toBe(true);
    expect(c.everyDay.map((e) => e.id)).toEqual(["standup"]);
  });
  it("a multi-day all-day event is on each of its days; overdue to-dos are marked", () => {
    expect(cell("2025-03-13").chips.map((x) => x.id)).toEqual(["trip"]);
    expect(cell("2025-03-14").chips.map((x) => x.id)).toEqual([]);
    expect(cell("2025-03-08").chips.map((x) => [x.id, x.overdue])).toEqual([["late", true]]);
    expect(cell("2025-03-08").everyDay).toEqual([]);
  });
  it("each cell has what occurrencesOn gives for its day", () => {
    for (const c of cells) {
      const want = occurrencesOn(events, c.day)
        .map((o) => o.event.id)
        .sort();
      const got = [
        ...c.chips.filter((x) => x.kind === "event").map((x) => x.id),
        ...c.everyDay.map((e) => e.id),
      ].sort();
      expect(got).toEqual(want);
    }
  });
});

describe("dayGridItems and the hour range", () => {
  const day = "2025-03-03";
  const events = [
    ev("early", "2025-03-03T06:30", "2025-03-03T07:15"),
    ev("allday", "2025-03-03T00:00", undefined, { allDay: true }),
  ];
  const todos = [todo("late", "2025-03-03T22:10"), todo("untimed", "2025-03-03T00:00", { allDay: true })];
  const items = dayGridItems(day, {
    occurrences: occurrencesOn(events, day),
    todos,
    slots: [],
    drafts: [
      { msgId: "m1", draft: { kind: "event", title: "d", startAt: iso("2025-03-03T12:00") } },
      { msgId: "m2", draft: { kind: "event", title: "x", startAt: iso("2025-03-04T12:00") } },
    ],
  });
  it("timed occurrences, timed to-dos and the day's drafts", () => {
    expect(items.map((i) => i.key)).toEqual(["early:2025-03-03", "todolate", "draftm1"]);
    expect(items[2].end - items[2].start).toBe(3_600_000);
    expect(items[1].end - items[1].start).toBe(1_800_000);
  });
  it("the range covers 06:30 and the to-do at 22:10", () => {
    expect(fitHourRange(dayRangeTimes(day, items))).toEqual([6, 23]);
  });
});
