process.env.TZ = "Europe/Berlin";
import { afterEach, describe, expect, it } from "vitest";
import { applyWeekStart } from "./dates";
import type { RepeatCustom, ScheduleEvent } from "./records";
import {
  detachedEdits,
  isDoneOn,
  occurrenceIndex,
  occurrencesOn,
  occursCustom,
  occursOnDay,
  allDayOn,
  timedOn,
} from "./recurrence";
import { customRepeatLabel, repeatLabelOf } from "./labels";

const iso = (s: string) => new Date(s).toISOString();

function ev(over: Partial<ScheduleEvent>): ScheduleEvent {
  return { id: "i1", title: "t", startAt: iso("2026-01-31T09:30"), remindBeforeMin: 15, repeat: "none", activity: [], ...over };
}

const rule = (r: Partial<RepeatCustom>): RepeatCustom => ({ every: 1, weekdays: [], until: { kind: "forever" }, ...r });

afterEach(() => applyWeekStart(1));

describe("occursOnDay", () => {
  it.each([
    ["daily before start", ev({ repeat: "daily" }), "2026-01-30", false],
    ["daily after start", ev({ repeat: "daily" }), "2026-05-02", true],
    ["weekdays on Saturday", ev({ repeat: "weekdays" }), "2026-02-07", false],
    ["weekdays on Monday", ev({ repeat: "weekdays" }), "2026-02-09", true],
    ["weekly same weekday", ev({ repeat: "weekly" }), "2026-02-07", true],
    ["weekly other weekday", ev({ repeat: "weekly" }), "2026-02-08", false],
    ["monthly 31st skips February", ev({ repeat: "monthly" }), "2026-02-28", false],
    ["monthly 31st skips April", ev({ repeat: "monthly" }), "2026-04-30", false],
    ["monthly 31st in March", ev({ repeat: "monthly" }), "2026-03-31", true],
    ["unknown repeat: start day only", ev({ repeat: "yearly" as never }), "2027-01-31", false],
  ])("%s", (_n, e, day, want) => {
    expect(occursOnDay(e, day)).toBe(want);
  });
});

describe("occursCustom", () => {
  const start = iso("2026-01-31T09:30"); // a Saturday
  const days = (r: RepeatCustom, from: string, n: number, s = start) => {
    const out: string[] = [];
    const d = new Date(from);
    for (let i = 0; i < n; i++) {
      const key = d.toISOString().slice(0, 10);
      if (occursCustom(r, s, key)) out.push(key);
      d.setUTCDate(d.getUTCDate() + 1);
    }
    return out;
  };

  it("month rule with the last day occurs on every month's last day", () => {
    expect(days(rule({ unit: "month", monthDay: -1 }), "2026-01-01", 120)).toEqual(["2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30"]);
  });

  it("month rule on the 31st skips short months and counts only existing ones", () => {
    const r = rule({ unit: "month", until: { kind: "count", count: 3 } });
    expect(days(r, "2026-01-01", 250)).toEqual(["2026-01-31", "2026-03-31", "2026-05-31"]);
  });

  it("month rule every 2 months until a date (inclusive)", () => {
    const r = rule({ unit: "month", every: 2, monthDay: 15, until: { kind: "date", date: "2026-07-15" } });
    expect(days(r, "2026-01-01", 400)).toEqual(["2026-03-15", "2026-05-15", "2026-07-15"]);
  });

  it("week rule every 2 weeks with an empty weekday list uses the start's weekday; count 3 stops the fourth", () => {
    const r = rule({ every: 2, until: { kind: "count", count: 3 } });
    expect(days(r, "2026-01-25", 60)).toEqual(["2026-01-31", "2026-02-14", "2026-02-28"]);
    expect(days(rule({ every: 2 }), "2026-01-25", 60)).toContain("2026-03-14");
  });

  it("week offsets follow the week start", () => {
    // Start Saturday Jan 31; Sunday Feb 1 is in the same week only when weeks start on Monday.
    const r = rule({ every: 2, weekdays: [0, 6] });
    expect(days(r, "2026-01-31", 9)).toEqual(["2026-01-31", "2026-02-01"]);
    applyWeekStart(0);
    expect(days(r, "2026-01-31", 9)).toEqual(["2026-01-31", "2026-02-08"]);
  });

  it("week count runs in date order and skips days before the start", () => {
    const r = rule({ weekdays: [5, 1, 3], until: { kind: "count", count: 4 } });
    // Wednesday start: Wed, Fri, then Mon, Wed of the next week.
    expect(days(r, "2026-02-01", 20, iso("2026-02-04T08:00"))).toEqual(["2026-02-04", "2026-02-06", "2026-02-09", "2026-02-11"]);
  });

  it("a counted month rule whose day never exists has no occurrence", () => {
    const r = rule({ unit: "month", every: 12, monthDay: 30, until: { kind: "count", count: 3 } });
    expect(days(r, "2026-02-01", 800, iso("2026-02-10T09:00"))).toEqual([]);
  });

  it("no rule occurs only on the start day", () => {
    expect(occursCustom(undefined, start, "2026-01-31")).toBe(true);
    expect(occursCustom(undefined, start, "2026-02-07")).toBe(false);
  });
});

describe("occurrencesOn", () => {
  const events = [
    ev({ id: "a", repeat: "daily", startAt: iso("2026-03-01T18:00"), endAt: iso("2026-03-01T19:30"), skippedOn: ["2026-03-10"] }),
    ev({ id: "b", startAt: iso("2026-03-10T08:00"), endAt: iso("2026-03-10T09:00") }),
    ev({ id: "c", startAt: iso("2026-03-09T22:00"), endAt: iso("2026-03-10T01:00") }),
    ev({ id: "d", startAt: iso("2026-03-10T00:00"), endAt: iso("2026-03-11T00:00"), allDay: true }),
    ev({ id: "e", repeat: "weekly", startAt: iso("2026-03-03T07:15:42") }),
  ];

  it("projects series onto the day, keeps single events and sorts by start", () => {
    const on = occurrencesOn(events, "2026-03-10");
    expect(on.map((o) => o.event.id)).toEqual(["c", "d", "e", "b"]);
    expect(on.find((o) => o.event.id === "e")!.startAt).toBe(iso("2026-03-10T07:15"));
    expect(occurrencesOn(events, "2026-03-11").map((o) => [o.event.id, o.startAt, o.endAt])).toEqual([
      ["a", iso("2026-03-11T18:00"), iso("2026-03-11T19:30")],
    ]);
  });

  it("keeps the wall time of a series across the daylight-saving change", () => {
    const onChange = occurrencesOn(events, "2026-03-29").find((o) => o.event.id === "a")!;
    expect(onChange.startAt).toBe("2026-03-29T16:00:00.000Z");
    expect(occurrencesOn(events, "2026-03-28").find((o) => o.event.id === "a")!.startAt).toBe("2026-03-28T17:00:00.000Z");
    const after = occurrencesOn(events, "2026-03-30").find((o) => o.event.id === "a")!;
    expect(after.startAt).toBe(iso("2026-03-30T18:00"));
    expect(after.startAt).toBe("2026-03-30T16:00:00.000Z");
  });

  it("a skipped day of one series leaves other events alone", () => {
    expect(occurrencesOn(events, "2026-03-10").some((o) => o.event.id === "a")).toBe(false);
    expect(occurrencesOn(events, "2026-03-09").some((o) => o.event.id === "a")).toBe(true);
  });

  it("splits timed and all-day occurrences", () => {
    expect(timedOn(events, "2026-03-10").map((o) => o.event.id)).toEqual(["c", "e", "b"]);
    expect(allDayOn(events, "2026-03-10").map((o) => o.event.id)).toEqual(["d"]);
  });
});

describe("done marks and indices", () => {
  it("a single event running into the next day is done by its start day", () => {
    const e = ev({ startAt: iso("2026-03-09T22:00"), endAt: iso("2026-03-10T01:00"), doneOn: ["2026-03-09"] });
    expect(isDoneOn(e, "2026-03-10")).toBe(true);
    const s = ev({ repeat: "daily", doneOn: ["2026-03-09"] });
    expect(isDoneOn(s, "2026-03-09")).toBe(true);
    expect(isDoneOn(s, "2026-03-10")).toBe(false);
  });

  it.each([
    ["single", "none", "2026-02-20", 1],
    ["before start", "daily", "2026-01-30", 0],
    ["daily", "daily", "2026-02-02", 3],
    ["weekly", "weekly", "2026-02-14", 3],
    ["monthly", "monthly", "2026-03-31", 3],
  ] as const)("%s", (_n, repeat, day, want) => {
    expect(occurrenceIndex(ev({ repeat }), day)).toBe(want);
  });

  it("counts weekdays one by one", () => {
    const mon = ev({ repeat: "weekdays", startAt: iso("2026-02-02T09:00") });
    expect(occurrenceIndex(mon, "2026-02-02")).toBe(1);
    expect(occurrenceIndex(mon, "2026-02-06")).toBe(5);
    expect(occurrenceIndex(mon, "2026-02-10")).toBe(7);
    const custom = ev({ repeat: "custom", repeatCustom: rule({ weekdays: [1, 4] }), startAt: iso("2026-02-02T09:00") });
    expect(occurrenceIndex(custom, "2026-02-09")).toBe(3);
  });
});

describe("labels and detached edits", () => {
  it.each([
    [rule({ unit: "month", monthDay: 15, until: { kind: "count", count: 6 } }), "每月的 15 号 · 共 6 次"],
    [rule({ unit: "month", every: 3, monthDay: -1 }), "每 3 个月的最后一天"],
    [rule({ every: 2, weekdays: [3, 0, 1], until: { kind: "date", date: "2026-05-01" } }), "每 2 周的周日、周一、周三 · 到 5月1日"],
    [rule({}), "每周的周六"],
  ])("%j", (r, want) => {
    expect(customRepeatLabel(r, iso("2026-01-31T09:30"))).toBe(want);
  });

  it("names repeats", () => {
    expect(repeatLabelOf(ev({}))).toBe("不重复");
    expect(repeatLabelOf(ev({ repeat: "weekdays" }))).toBe("工作日");
    expect(repeatLabelOf(ev({ repeat: "custom" }))).toBe("自定义");
  });

  it("lists the copied fields that differ", () => {
    const series = ev({ title: "a", tags: ["x"] });
    expect(detachedEdits(ev({ title: "b", tags: ["x"], location: "L" }), series)).toEqual(["标题", "地点"]);
    expect(detachedEdits(ev({ title: "a", tags: ["x"] }), series)).toEqual([]);
  });
});
