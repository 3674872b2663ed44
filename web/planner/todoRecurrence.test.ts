process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import type { Todo, TodoRecurrence } from "./records";
import { customRepeatText, isTodoRecurrence, newTodoRecurrence, nextRecurrenceDue, recurrenceSuccessor } from "./todoRecurrence";

const rec = (over: Partial<TodoRecurrence>): TodoRecurrence => ({
  every: 1,
  times: 1,
  unit: "day",
  series: "s1",
  sequence: 0,
  anchorSequence: 0,
  anchor: "2026-03-07T14:00:00.000Z",
  zone: "America/New_York",
  ...over,
});

describe("nextRecurrenceDue", () => {
  it.each([
    ["daily 09:00 New York keeps 09:00 across the spring change", rec({}), false, "2026-03-08T13:00:00.000Z"],
    ["daily, two after the anchor", rec({ sequence: 1 }), false, "2026-03-09T13:00:00.000Z"],
    ["weekly 09:00 Berlin across the autumn change", rec({ unit: "week", zone: "Europe/Berlin", anchor: "2026-10-20T07:00:00.000Z" }), false, "2026-10-27T08:00:00.000Z"],
    ["3 times a week: 2 days after the period start", rec({ unit: "week", times: 3, anchor: "2026-03-02T14:00:00.000Z" }), false, "2026-03-04T14:00:00.000Z"],
    ["3 times a week: 4 days after", rec({ unit: "week", times: 3, sequence: 1, anchor: "2026-03-02T14:00:00.000Z" }), false, "2026-03-06T14:00:00.000Z"],
    ["3 times a week: next period", rec({ unit: "week", times: 3, sequence: 2, anchor: "2026-03-02T14:00:00.000Z" }), false, "2026-03-09T13:00:00.000Z"],
    ["3 times a day, timed: every 8 hours", rec({ times: 3, anchor: "2026-03-02T13:00:00.000Z" }), false, "2026-03-02T21:00:00.000Z"],
    ["3 times a day, all-day: spread over days", rec({ times: 3, anchor: "2026-03-02T05:00:00.000Z" }), true, "2026-03-02T05:00:00.000Z"],
    ["monthly from Jan 31 clamps to Feb 28", rec({ unit: "month", anchor: "2026-01-31T14:00:00.000Z" }), false, "2026-02-28T14:00:00.000Z"],
    ["every 2 weeks", rec({ unit: "week", every: 2 }), false, "2026-03-21T13:00:00.000Z"],
    ["re-anchored series counts from the anchor", rec({ sequence: 5, anchorSequence: 5 }), false, "2026-03-08T13:00:00.000Z"],
  ])("%s", (_n, r, allDay, want) => {
    expect(nextRecurrenceDue(r, allDay)).toBe(want);
  });

  it("gives nothing for an invalid zone or record", () => {
    expect(nextRecurrenceDue(rec({ zone: "Nowhere/City" }), false)).toBeUndefined();
    expect(nextRecurrenceDue(rec({ anchorSequence: 3 }), false)).toBeUndefined();
  });
});

describe("recurrence records", () => {
  it("validates", () => {
    expect(isTodoRecurrence(rec({}))).toBeTruthy();
    for (const bad of [rec({ series: "a b" }), rec({ every: 0 }), rec({ anchor: "x" }), rec({ sequence: 1.5 }), null, { every: 1 }]) {
      expect(isTodoRecurrence(bad)).toBeUndefined();
    }
  });

  it("starts a new series or continues the previous one", () => {
    const fresh = newTodoRecurrence({ every: 2, times: 1, unit: "week" }, "2026-03-01T01:00:00.000Z");
    expect(Object.keys(fresh)).toEqual(["every", "times", "unit", "series", "sequence", "anchorSequence", "anchor", "zone"]);
    expect(fresh.series).toMatch(/^[\w-]{1,64}$/);
    expect(fresh).toMatchObject({ sequence: 0, anchorSequence: 0, zone: "Asia/Shanghai" });
    const cont = newTodoRecurrence({ every: 1, times: 2, unit: "day" }, "2026-04-01T01:00:00.000Z", rec({ sequence: 4, anchorSequence: 1 }));
    expect(cont).toMatchObject({ series: "s1", sequence: 4, anchorSequence: 4, zone: "America/New_York", times: 2 });
  });

  it("texts", () => {
    expect(customRepeatText({ every: 1, times: 1, unit: "day" })).toBe("每天 1 次");
    expect(customRepeatText({ every: 2, times: 3, unit: "week" })).toBe("每2周 3 次");
  });
});

describe("recurrenceSuccessor", () => {
  const todo: Todo = {
    id: "i5",
    title: "浇花",
    dueAt: "2026-03-07T14:00:00.000Z",
    priority: "high",
    done: true,
    note: "n",
    activity: [{ at: "2026-03-01T00:00:00.000Z", text: "创建" }],
    endAt: "2026-03-07T14:30:00.000Z",
    tags: ["家"],
    doneAt: "2026-03-07T15:00:00.000Z",
    subtasks: [{ id: "i6", title: "水", done: true }],
    manualRank: 2,
    postponed: [{ from: "a", to: "b", at: "c", via: "手动" }],
    recurrence: rec({}),
    pomoEstimate: 2,
  };

  it("copies the item, keeps the span, and opens a fresh occurrence", () => {
    const next = recurrenceSuccessor(todo)!;
    expect(next).toEqual({
      id: "repeat:s1:1",
      title: "浇花",
      dueAt: "2026-03-08T13:00:00.000Z",
      priority: "high",
      done: false,
      note: "n",
      endAt: "2026-03-08T13:30:00.000Z",
      tags: ["家"],
      subtasks: [{ id: "i6", title: "水", done: false }],
      recurrence: rec({ sequence: 1 }),
      pomoEstimate: 2,
    });
  });

  it("needs a due and a valid recurrence", () => {
    expect(recurrenceSuccessor({ ...todo, dueAt: undefined })).toBeUndefined();
    expect(recurrenceSuccessor({ ...todo, recurrence: undefined })).toBeUndefined();
  });
});
