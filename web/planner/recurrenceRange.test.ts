process.env.TZ = "Europe/Berlin";
import { afterEach, describe, expect, it } from "vitest";
import { applyWeekStart } from "./dates";
import type { RepeatCustom, RepeatKind, RepeatUntil, ScheduleEvent } from "./records";
import { isRepeating, occurrencesInRange, occurrencesOn, occursOnDay, type Occurrence } from "./recurrence";

afterEach(() => applyWeekStart(1));

/** A small seeded generator, so a failure shows the same events again. */
function rng(seed: number) {
  let x = seed >>> 0;
  const next = () => {
    x = (Math.imul(x, 1_664_525) + 1_013_904_223) >>> 0;
    return x / 2 ** 32;
  };
  return {
    int: (n: number) => Math.floor(next() * n),
    pick: <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)],
  };
}

const HOUR = 3_600_000;
// Around both clock changes of 2026 in Berlin (29 March, 25 October) and across the turn of the year.
const ANCHORS = ["2025-12-20", "2026-01-31", "2026-02-27", "2026-03-27", "2026-03-29", "2026-10-25", "2026-10-24", "2026-05-31"];
const TIMES = ["00:00", "02:30", "09:00", "23:30", "12:15", "01:45", "23:59"];
const KINDS: (RepeatKind | "yearly")[] = ["none", "none", "daily", "weekdays", "weekly", "monthly", "custom", "custom", "custom", "yearly"];
const UNTILS: RepeatUntil[] = [
  { kind: "forever" },
  { kind: "date", date: "2026-03-29" },
  { kind: "date", date: "2026-11-02" },
  { kind: "date", date: "2025-12-01" },
  { kind: "count", count: 1 },
  { kind: "count", count: 5 },
  { kind: "count", count: 40 },
];
const WEEKDAYS = [[], [0], [1, 3], [6, 0], [5, 1, 3], [0, 1, 2, 3, 4, 5, 6], [2, 2, 9]];
const MONTH_DAYS = [undefined, -1, 1, 15, 29, 30, 31];

export const makeEventsForDev = (s: number, n: number) => makeEvents(s, n);
function makeEvents(seed: number, n: number): ScheduleEvent[] {
  const r = rng(seed);
  const events: ScheduleEvent[] = [];
  for (let i = 0; i < n; i++) {
    const kind = r.pick(KINDS);
    const allDay = r.int(5) === 0;
    const day = new Date(r.pick(ANCHORS) + "T00:00");
    day.setDate(day.getDate() + r.int(40) - 20);
    const start = allDay ? day : new Date(`${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, "0")}-${String(day.getDate()).padStart(2, "0")}T${r.pick(TIMES)}`);
    // All-day events run whole days; timed ones have no end, no length, a short span or one over several days.
    const spanDays = new Date(start);
    spanDays.setDate(spanDays.getDate() + 1 + r.int(3));
    const end = allDay ? spanDays : r.pick([undefined, start, new Date(start.getTime() + HOUR), new Date(start.getTime() + 50 * HOUR), new Date(start.getTime() - HOUR)]);
    const ev: ScheduleEvent = {
      id: "i" + i,
      title: "e" + i,
      startAt: start.toISOString(),
      ...(end ? { endAt: end.toISOString() } : {}),
      remindBeforeMin: 15,
      ...(allDay ? { allDay: true as const } : {}),
      repeat: kind as RepeatKind,
      activity: [],
    };
    if (kind === "custom" && r.int(8) > 0) {
      const rule: RepeatCustom = { every: r.pick([1, 1, 2, 3, 12, 0]), weekdays: r.pick(WEEKDAYS), until: r.pick(UNTILS) };
      if (r.int(2)) {
        rule.unit = "month";
        const md = r.pick(MONTH_DAYS);
        if (md !== undefined) rule.monthDay = md;
      } else if (r.int(2)) rule.unit = "week";
      ev.repeatCustom = rule;
    }
    if (r.int(3) === 0) {
      const skip = new Date(start);
      skip.setDate(skip.getDate() + r.int(30));
      ev.skippedOn = [dayKeyOf(skip), "2026-03-29"];
    }
    events.push(ev);
    // A detached occurrence: a single copy, and its day skipped in the series.
    if (isRepeating(ev) && r.int(4) === 0) {
      const moved = new Date(start);
      moved.setDate(moved.getDate() + 7);
      const key = dayKeyOf(moved);
      ev.skippedOn = [...(ev.skippedOn ?? []), key];
      events.push({ ...ev, id: ev.id + "d", repeat: "none", repeatCustom: undefined, skippedOn: undefined, movedFrom: { seriesId: ev.id, day: key }, startAt: new Date(moved.getTime() + 2 * HOUR).toISOString() });
    }
  }
  return events;
}

function dayKeyOf(d: Date): string {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

function daysFrom(from: string, to: string): string[] {
  const out: string[] = [];
  for (const d = new Date(from + "T00:00"); dayKeyOf(d) <= to; d.setDate(d.getDate() + 1)) out.push(dayKeyOf(d));
  return out;
}

/** The day's occurrences read straight from the rules: span overlap for single events, the occurrence test for series. */
function expectedOn(events: readonly ScheduleEvent[], key: string): Occurrence[] {
  const [y, m, d] = key.split("-").map(Number);
  const d0 = new Date(y, m - 1, d).getTime();
  const d1 = new Date(y, m - 1, d + 1).getTime();
  const overlaps = (start: number, end: number) => (start >= d0 && start < d1) || (end > start && start < d1 && end > d0);
  const out: { o: Occurrence; ms: number }[] = [];
  for (const ev of events) {
    if (ev.skippedOn?.includes(key)) continue;
    if (!isRepeating(ev)) {
      if (!overlaps(Date.parse(ev.startAt), ev.endAt ? Date.parse(ev.endAt) : NaN)) continue;
      out.push({ o: { event: ev, startAt: ev.startAt, ...(ev.endAt ? { endAt: ev.endAt } : {}) }, ms: Date.parse(ev.startAt) });
      continue;
    }
    if (!occursOnDay(ev, key)) continue;
    const s0 = new Date(ev.startAt);
    const s = new Date(y, m - 1, d, s0.getHours(), s0.getMinutes()).getTime();
    const length = ev.endAt ? Date.parse(ev.endAt) - s0.getTime() : NaN;
    const o: Occurrence = { event: ev, startAt: new Date(s).toISOString() };
    if (Number.isFinite(length)) o.endAt = new Date(s + length).toISOString();
    out.push({ o, ms: s });
  }
  return out.sort((a, b) => a.ms - b.ms).map((x) => x.o);
}

const summary = (list: Occurrence[]) => list.map((o) => [o.event.id, o.startAt, o.endAt]);

describe("occurrencesInRange", () => {
  it.each([
    ["Monday weeks", 1, 11],
    ["Sunday weeks", 0, 12],
  ])("gives for every day of several months what occurrencesOn and the rules give (%s)", (_n, weekStart, seed) => {
    applyWeekStart(weekStart);
    const events = makeEvents(seed, 600);
    const months: [string, string][] = [
      ["2026-01-01", "2026-01-31"],
      ["2026-02-01", "2026-02-28"],
      ["2026-03-01", "2026-03-31"],
      ["2026-10-01", "2026-10-31"],
      ["2025-12-01", "2026-06-30"],
    ];
    let seen = 0;
    for (const [from, to] of months) {
      const range = occurrencesInRange(events, from, to);
      const keys = daysFrom(from, to);
      expect([...range.keys()]).toEqual(keys);
      for (const key of keys) {
        const on = occurrencesOn(events, key);
        // Compared as objects too: the same event records, the same fields present.
        expect(range.get(key)).toEqual(on);
        expect(summary(on)).toEqual(summary(expectedOn(events, key)));
        seen += on.length;
      }
    }
    // The mix must actually produce occurrences, or the comparison above proves nothing.
    expect(seen).toBeGreaterThan(1000);
  });

  it("follows a list whose records are replaced or added in place after a first call", () => {
    const events = makeEvents(7, 80);
    const from = "2026-03-20";
    const to = "2026-04-05";
    const check = () => {
      const range = occurrencesInRange(events, from, to);
      for (const key of daysFrom(from, to)) expect(range.get(key)).toEqual(occurrencesOn(events, key));
    };
    check();
    const i = events.findIndex((e) => !isRepeating(e));
    // The single event becomes a daily series at another time; a series becomes a single event.
    events[i] = { ...events[i], repeat: "daily", startAt: new Date(2026, 2, 22, 7, 30).toISOString() };
    const j = events.findIndex((e) => e.repeat === "daily" && e !== events[i]);
    events[j] = { ...events[j], repeat: "none", startAt: new Date(2026, 2, 25, 6, 0).toISOString(), endAt: undefined };
    check();
    events.push({ ...events[0], id: "late", repeat: "weekly", repeatCustom: undefined, startAt: new Date(2026, 2, 21, 5, 0).toISOString() });
    check();
    const range = occurrencesInRange(events, from, to);
    expect(range.get("2026-03-23")!.map((o) => o.event.id)).toEqual(expect.arrayContaining([events[i].id]));
    expect(range.get("2026-03-28")!.map((o) => o.event.id)).toContain("late");
    expect(range.get("2026-03-26")!.map((o) => o.event.id)).not.toContain(events[j].id);
  });

  it("takes days as dates or times of day and gives nothing for a reversed range", () => {
    const events = makeEvents(5, 50);
    const a = occurrencesInRange(events, new Date(2026, 2, 28, 17, 5), "2026-03-30");
    expect([...a.keys()]).toEqual(["2026-03-28", "2026-03-29", "2026-03-30"]);
    expect(a.get("2026-03-29")).toEqual(occurrencesOn(events, "2026-03-29"));
    expect(occurrencesInRange(events, "2026-03-30", "2026-03-28").size).toBe(0);
  });
});
