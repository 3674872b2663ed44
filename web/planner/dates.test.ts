process.env.TZ = "Asia/Shanghai";
import { describe, expect, it } from "vitest";
import {
  applyWeekStart,
  atDayTime,
  dayjs,
  dayKey,
  dayTimeSpan,
  formatSpan,
  hasTag,
  mergeTagLists,
  normalizeTags,
  spansDay,
  clipToDay,
  todayAt,
} from "./dates";
import { afterEach, vi } from "vitest";

const at = (s: string) => new Date(s).toISOString();

describe("spansDay and clipToDay", () => {
  it.each([
    ["22:00-02:00, first day", "2026-03-05T22:00", "2026-03-06T02:00", "2026-03-05", true],
    ["22:00-02:00, second day", "2026-03-05T22:00", "2026-03-06T02:00", "2026-03-06", true],
    ["22:00-24:00, first day", "2026-03-05T22:00", "2026-03-06T00:00", "2026-03-05", true],
    ["22:00-24:00 does not touch the next day", "2026-03-05T22:00", "2026-03-06T00:00", "2026-03-06", false],
    ["no end touches only the start day", "2026-03-05T22:00", undefined, "2026-03-06", false],
    ["end before start", "2026-03-05T22:00", "2026-03-04T00:00", "2026-03-04", false],
    ["multi-day middle", "2026-03-04T10:00", "2026-03-07T10:00", "2026-03-05", true],
  ])("%s", (_n, s, e, day, want) => {
    expect(spansDay(at(s), e ? at(e) : undefined, day)).toBe(want);
  });

  it("is false without a start", () => {
    expect(spansDay(undefined, undefined, "2026-03-05")).toBe(false);
  });

  it("clips to the day and keeps a start instant without end", () => {
    const c = clipToDay(at("2026-03-05T22:00"), at("2026-03-06T02:00"), "2026-03-06");
    expect(c.start.toISOString()).toBe(at("2026-03-06T00:00"));
    expect(c.end.toISOString()).toBe(at("2026-03-06T02:00"));
    const p = clipToDay(at("2026-03-05T22:00"), undefined, "2026-03-05");
    expect(p.end.valueOf()).toBe(p.start.valueOf());
  });
});

describe("dayTimeSpan", () => {
  it.each([
    ["no day", "", "10:00", 30, "", {}],
    ["clock and duration", "2026-03-05", "23:00", 120, "", { dueAt: at("2026-03-05T23:00"), endAt: at("2026-03-06T01:00"), allDay: false }],
    ["clock without duration", "2026-03-05", "09:00", 0, "", { dueAt: at("2026-03-05T09:00"), allDay: false }],
    ["no clock", "2026-03-05", "", 60, "", { dueAt: at("2026-03-05T00:00"), allDay: true }],
    ["earlier end day is the day; end moves a day later", "2026-03-05", "23:00", 120, "2026-03-04", { dueAt: at("2026-03-05T23:00"), endAt: at("2026-03-06T01:00"), allDay: false }],
    ["all-day span over three days", "2026-03-05", "", 0, "2026-03-07", { dueAt: at("2026-03-05T00:00"), endAt: at("2026-03-08T00:00"), allDay: true }],
    ["timed end day keeps the start clock", "2026-03-05", "09:00", 0, "2026-03-06", { dueAt: at("2026-03-05T09:00"), endAt: at("2026-03-06T09:00"), allDay: false }],
  ])("%s", (_n, day, clock, dur, endDay, want) => {
    expect(dayTimeSpan(day, clock, dur, endDay)).toEqual(want);
  });
});

describe("formatSpan", () => {
  it.each([
    ["timed same day", "2026-03-05T09:00", "2026-03-05T10:30", false, "3月5日 09:00 – 10:30"],
    ["timed into next day", "2026-03-05T22:00", "2026-03-06T01:00", false, "3月5日 22:00 – 3月6日 01:00"],
    ["timed without end", "2026-03-05T09:00", undefined, false, "3月5日 09:00"],
    ["one all-day day", "2026-03-05T00:00", "2026-03-06T00:00", true, "3月5日 · 没定时刻"],
    ["all-day range", "2026-03-05T00:00", "2026-03-08T00:00", true, "3月5日 – 3月7日 · 没定时刻"],
  ])("%s", (_n, s, e, allDay, want) => {
    expect(formatSpan(at(s), e ? at(e) : undefined, allDay)).toBe(want);
  });
});

describe("clock helpers", () => {
  afterEach(() => vi.useRealTimers());

  it("atDayTime falls back to 9 o'clock and minute 0", () => {
    const t = at("2026-03-05T15:20");
    expect(atDayTime(t, "08:30")).toBe(new Date("2026-03-05T08:30").getTime());
    expect(atDayTime(t, "xx:yy")).toBe(new Date("2026-03-05T09:00").getTime());
    expect(atDayTime(t, "07")).toBe(new Date("2026-03-05T07:00").getTime());
  });

  it("todayAt zeroes seconds", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-03-05T15:20:33"));
    expect(todayAt(20)).toBe(at("2026-03-05T20:00"));
    expect(todayAt(7, 5)).toBe(at("2026-03-05T07:05"));
  });

  it("dayKey is the local date and the week start follows the preference", () => {
    expect(dayKey("2026-03-05T16:30:00.000Z")).toBe("2026-03-06");
    expect(dayjs("2026-03-08").format("ddd")).toBe("周日");
    expect(dayKey(dayjs("2026-03-08").startOf("week"))).toBe("2026-03-02");
    applyWeekStart(0);
    expect(dayKey(dayjs("2026-03-08").startOf("week"))).toBe("2026-03-08");
    applyWeekStart(1);
  });
});

describe("tags", () => {
  it("normalises lists and ignores other values", () => {
    expect(normalizeTags([" a", "a", "", 3, "b"])).toEqual(["a", "b"]);
    expect(normalizeTags("a")).toEqual([]);
    expect(hasTag([" x "], "x")).toBe(true);
    expect(hasTag(["x"], " x")).toBe(false);
    expect(mergeTagLists(["b"], [{ tags: ["a", "b"] }, {}, { tags: [" c"] }])).toEqual(["b", "a", "c"]);
  });
});
