// Event recurrence: which days a series occurs on, and its occurrences on a day.
import { currentWeekStart, dayKey, dayjs, type TimeInput } from "./dates";
import type { RepeatCustom, ScheduleEvent } from "./records";

const DAY_MS = 86_400_000;

/** A local calendar date as plain numbers; `n` counts days since 1970-01-01. */
interface Civil {
  y: number;
  m: number; // 0-11
  d: number;
  n: number;
  wd: number; // 0 Sunday
}

function civilOf(date: Date): Civil {
  const y = date.getFullYear();
  const m = date.getMonth();
  const d = date.getDate();
  const n = Math.round(Date.UTC(y, m, d) / DAY_MS);
  return { y, m, d, n, wd: (((n + 4) % 7) + 7) % 7 };
}

function civilFromN(n: number): Civil {
  const u = new Date(n * DAY_MS);
  return { y: u.getUTCFullYear(), m: u.getUTCMonth(), d: u.getUTCDate(), n, wd: (((n + 4) % 7) + 7) % 7 };
}

function toDate(t: TimeInput): Date {
  if (t instanceof Date) return t;
  if (typeof t === "number") return new Date(t);
  if (typeof t === "string") {
    // A bare day key is a local date.
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
    if (m) return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    return new Date(t);
  }
  return t.toDate();
}

function daysInMonth(y: number, m: number): number {
  return new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
}

/** Parsed start of an event, cached per record object (records are replaced, never mutated). */
interface StartInfo {
  startAt: string;
  endAt: string | undefined;
  ms: number;
  civil: Civil;
  hour: number;
  minute: number;
  length: number | undefined;
}
const startCache = new WeakMap<ScheduleEvent, StartInfo>();

function startInfo(ev: ScheduleEvent): StartInfo {
  const hit = startCache.get(ev);
  if (hit && hit.startAt === ev.startAt && hit.endAt === ev.endAt) return hit;
  const s = new Date(ev.startAt);
  const end = ev.endAt ? new Date(ev.endAt).getTime() : NaN;
  const info: StartInfo = {
    startAt: ev.startAt,
    endAt: ev.endAt,
    ms: s.getTime(),
    civil: civilOf(s),
    hour: s.getHours(),
    minute: s.getMinutes(),
    length: Number.isFinite(end) ? end - s.getTime() : undefined,
  };
  startCache.set(ev, info);
  return info;
}

export function isRepeating(ev: Pick<ScheduleEvent, "repeat">): boolean {
  return !!ev.repeat && ev.repeat !== "none";
}

function weekStartN(c: Civil): number {
  return c.n - ((c.wd - currentWeekStart() + 7) % 7);
}

function untilDateN(rule: RepeatCustom): number | undefined {
  if (rule.until?.kind !== "date") return undefined;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(rule.until.date ?? "");
  return m ? Math.round(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) / DAY_MS) : undefined;
}

function everyOf(rule: RepeatCustom): number {
  return Number.isSafeInteger(rule.every) && rule.every >= 1 ? rule.every : 1;
}

function monthTarget(rule: RepeatCustom, start: Civil, y: number, m: number): number | undefined {
  const want = rule.monthDay === -1 ? daysInMonth(y, m) : (rule.monthDay ?? start.d);
  return want >= 1 && want <= daysInMonth(y, m) ? want : undefined;
}

const weekdaysCache = new WeakMap<RepeatCustom, { list: unknown; days: number[] }>();

/** The rule's weekdays, the start's weekday when it names none (cached per rule). */
function weekdaysOf(rule: RepeatCustom, start: Civil): number[] {
  const hit = weekdaysCache.get(rule);
  const own = hit && hit.list === rule.weekdays ? hit.days : undefined;
  const days = own ?? (Array.isArray(rule.weekdays) ? rule.weekdays.filter((w) => Number.isInteger(w) && w >= 0 && w <= 6) : []);
  if (!own) weekdaysCache.set(rule, { list: rule.weekdays, days });
  return days.length ? days : [start.wd];
}

function customOnCivil(rule: RepeatCustom | undefined, start: Civil, day: Civil): boolean {
  if (!rule) return day.n === start.n;
  if (day.n < start.n) return false;
  const until = untilDateN(rule);
  if (until !== undefined && day.n > until) return false;
  const every = everyOf(rule);
  const count = rule.until?.kind === "count" ? rule.until.count : undefined;
  if (rule.unit === "month") {
    if (monthTarget(rule, start, day.y, day.m) !== day.d) return false;
    const off = 12 * (day.y - start.y) + (day.m - start.m);
    if (off < 0 || off % every !== 0) return false;
    return count === undefined || countedDays(rule, start).has(day.n);
  }
  const days = weekdaysOf(rule, start);
  if (!days.includes(day.wd)) return false;
  const w0 = weekStartN(start);
  const diff = weekStartN(day) - w0;
  if (diff < 0 || (diff / 7) % every !== 0) return false;
  return count === undefined || countedDays(rule, start).has(day.n);
}

/** The first `count` occurrences of a counted rule, in date order (cached per rule and start). */
const countedCache = new WeakMap<RepeatCustom, { startN: number; weekStart: number; days: Set<number> }>();

function countedDays(rule: RepeatCustom, start: Civil): Set<number> {
  const hit = countedCache.get(rule);
  if (hit && hit.startN === start.n && hit.weekStart === currentWeekStart()) return hit.days;
  const count = rule.until.kind === "count" ? Math.min(999, Math.max(0, Math.floor(rule.until.count))) : 0;
  const every = everyOf(rule);
  const days = new Set<number>();
  if (rule.unit === "month") {
    // A target day that never exists (the 31st of February every 12 months) must not loop forever.
    for (let k = 0, tries = 0; days.size < count && tries < count * 12 + 24; k += every, tries++) {
      const y = start.y + Math.floor((start.m + k) / 12);
      const m = (start.m + k) % 12;
      const t = monthTarget(rule, start, y, m);
      if (t !== undefined && (k > 0 || t >= start.d)) days.add(Math.round(Date.UTC(y, m, t) / DAY_MS));
    }
  } else {
    const wanted = weekdaysOf(rule, start);
    for (let ws = weekStartN(start); days.size < count; ws += 7 * every) {
      for (let i = 0; i < 7 && days.size < count; i++) {
        const n = ws + i;
        if (n >= start.n && wanted.includes((((n + 4) % 7) + 7) % 7)) days.add(n);
      }
    }
  }
  countedCache.set(rule, { startN: start.n, weekStart: currentWeekStart(), days });
  return days;
}

export function occursCustom(rule: RepeatCustom | undefined, start: TimeInput, day: TimeInput): boolean {
  return customOnCivil(rule, civilOf(toDate(start)), civilOf(toDate(day)));
}

function occursOnCivil(ev: ScheduleEvent, day: Civil, start: Civil = startInfo(ev).civil): boolean {
  if (!isRepeating(ev)) return day.n === start.n;
  if (day.n < start.n) return false;
  switch (ev.repeat) {
    case "daily":
      return true;
    case "weekdays":
      return day.wd >= 1 && day.wd <= 5;
    case "weekly":
      return day.wd === start.wd;
    case "monthly":
      return day.d === start.d;
    case "custom":
      return customOnCivil(ev.repeatCustom, start, day);
    default:
      return day.n === start.n;
  }
}

export function occursOnDay(ev: ScheduleEvent, day: TimeInput): boolean {
  return occursOnCivil(ev, civilOf(toDate(day)));
}

export interface Occurrence {
  event: ScheduleEvent;
  startAt: string;
  endAt?: string;
}

function keyOfCivil(c: Civil): string {
  return `${c.y}-${String(c.m + 1).padStart(2, "0")}-${String(c.d).padStart(2, "0")}`;
}

/** One local day of a range and what projecting a series onto it needs. */
interface RangeDay {
  civil: Civil;
  key: string;
  d0: number;
  d1: number;
  // No clock change: a wall time is a plain offset from midnight.
  steady: boolean;
}

/** The days of a range with their positions listed by weekday, by day of month and for month ends. */
interface RangeIndex {
  days: RangeDay[];
  all: number[];
  byWeekday: number[][];
  byMonthDay: number[][];
  monthEnds: number[];
}

function rangeIndex(fromN: number, toN: number): RangeIndex {
  const days: RangeDay[] = [];
  const byWeekday: number[][] = Array.from({ length: 7 }, () => []);
  const byMonthDay: number[][] = Array.from({ length: 32 }, () => []);
  const monthEnds: number[] = [];
  let d1 = NaN;
  for (let n = fromN; n <= toN; n++) {
    const civil = civilFromN(n);
    const d0 = n === fromN ? new Date(civil.y, civil.m, civil.d).getTime() : d1;
    d1 = new Date(civil.y, civil.m, civil.d + 1).getTime();
    const i = days.length;
    days.push({ civil, key: keyOfCivil(civil), d0, d1, steady: d1 - d0 === DAY_MS });
    byWeekday[civil.wd].push(i);
    byMonthDay[civil.d].push(i);
    if (civil.d === daysInMonth(civil.y, civil.m)) monthEnds.push(i);
  }
  return { days, all: days.map((_, i) => i), byWeekday, byMonthDay, monthEnds };
}

const NO_DAYS: readonly number[] = [];

/** Positions in the range that a repeating event may occur on; the rule's own test decides. */
function seriesCandidates(ev: ScheduleEvent, start: Civil, ix: RangeIndex, startAt: number): readonly number[] {
  switch (ev.repeat) {
    case "daily":
    case "weekdays":
      return ix.all;
    case "weekly":
      return ix.byWeekday[start.wd];
    case "monthly":
      return ix.byMonthDay[start.d];
    case "custom": {
      const rule = ev.repeatCustom;
      if (!rule) return startAt >= 0 && startAt < ix.days.length ? [startAt] : NO_DAYS;
      if (rule.unit === "month") {
        if (rule.monthDay === -1) return ix.monthEnds;
        const want = rule.monthDay ?? start.d;
        return Number.isInteger(want) && want >= 1 && want <= 31 ? ix.byMonthDay[want] : NO_DAYS;
      }
      const out: number[] = [];
      for (const wd of new Set(weekdaysOf(rule, start))) out.push(...ix.byWeekday[wd]);
      return out;
    }
    default:
      return startAt >= 0 && startAt < ix.days.length ? [startAt] : NO_DAYS;
  }
}

/**
 * The occurrences on every local day from `fromDay` to `toDay` (both included), keyed by day key in
 * date order; each day's list is what `occurrencesOn` gives for it.
 */
export function occurrencesInRange(events: readonly ScheduleEvent[], fromDay: TimeInput, toDay: TimeInput): Map<string, Occurrence[]> {
  const fromN = civilOf(toDate(fromDay)).n;
  const toN = civilOf(toDate(toDay)).n;
  const ix = rangeIndex(fromN, toN);
  const { days } = ix;
  const byDay: { o: Occurrence; ms: number }[][] = days.map(() => []);
  const isoOf = new Map<number, string>();
  const iso = (t: number) => {
    let text = isoOf.get(t);
    if (text === undefined) isoOf.set(t, (text = new Date(t).toISOString()));
    return text;
  };
  const skipped = (ev: ScheduleEvent, day: RangeDay) => !!ev.skippedOn && ev.skippedOn.includes(day.key);
  if (days.length) {
    const rangeEnd = days[days.length - 1].d1;
    for (const ev of events) {
      const info = startInfo(ev);
      if (!Number.isFinite(info.ms) || info.ms >= rangeEnd) continue;
      const at = info.civil.n - fromN;
      if (!isRepeating(ev)) {
        const spans = info.length !== undefined && info.length > 0;
        // Day starts only grow, so the walk ends at the first day the event can no longer touch.
        for (let i = Math.max(0, at - 1); i < days.length; i++) {
          const { d0, d1 } = days[i];
          const starts = info.ms >= d0 && info.ms < d1;
          if (!starts && !(spans && info.ms < d1 && info.ms + info.length! > d0)) {
            if (d0 > info.ms) break;
            continue;
          }
          if (skipped(ev, days[i])) continue;
          const o: Occurrence = { event: ev, startAt: ev.startAt };
          if (ev.endAt) o.endAt = ev.endAt;
          byDay[i].push({ o, ms: info.ms });
        }
        continue;
      }
      for (const i of seriesCandidates(ev, info.civil, ix, at)) {
        const day = days[i];
        if (!occursOnCivil(ev, day.civil, info.civil) || skipped(ev, day)) continue;
        const { y, m, d } = day.civil;
        const s = day.steady ? day.d0 + (info.hour * 60 + info.minute) * 60_000 : new Date(y, m, d, info.hour, info.minute).getTime();
        const o: Occurrence = { event: ev, startAt: iso(s) };
        if (info.length !== undefined) o.endAt = iso(s + info.length);
        byDay[i].push({ o, ms: s });
      }
    }
  }
  const out = new Map<string, Occurrence[]>();
  days.forEach((day, i) => {
    // A stable sort: equal starts keep the order of the event list.
    out.set(day.key, byDay[i].sort((a, b) => a.ms - b.ms).map((x) => x.o));
  });
  return out;
}

export function occurrencesOn(events: readonly ScheduleEvent[], day: TimeInput): Occurrence[] {
  const civil = civilOf(toDate(day));
  return occurrencesInRange(events, day, day).get(keyOfCivil(civil)) ?? [];
}

export function timedOn(events: readonly ScheduleEvent[], day: TimeInput): Occurrence[] {
  return occurrencesOn(events, day).filter((o) => !o.event.allDay);
}

export function allDayOn(events: readonly ScheduleEvent[], day: TimeInput): Occurrence[] {
  return occurrencesOn(events, day).filter((o) => !!o.event.allDay);
}

/** The `doneOn` key of an occurrence: a multi-day single event is keyed by its start day. */
export function occurrenceDoneKey(ev: ScheduleEvent, day: TimeInput): string {
  if (!isRepeating(ev) && ev.endAt) {
    const start = dayKey(ev.startAt);
    if (dayKey(new Date(ev.endAt).getTime() - 1) > start) return start;
  }
  return dayKey(day);
}

export function isDoneOn(ev: ScheduleEvent, day: TimeInput): boolean {
  return !!ev.doneOn?.includes(occurrenceDoneKey(ev, day));
}

export function isSkippedOn(ev: ScheduleEvent, day: TimeInput): boolean {
  return !!ev.skippedOn?.includes(dayKey(day));
}

export function occurrenceIndex(ev: ScheduleEvent, day: TimeInput): number {
  if (!isRepeating(ev)) return 1;
  const start = startInfo(ev).civil;
  const d = civilOf(toDate(day));
  if (d.n < start.n) return 0;
  const between = d.n - start.n;
  switch (ev.repeat) {
    case "daily":
      return between + 1;
    case "weekly":
      return Math.floor(between / 7) + 1;
    case "monthly":
      return dayjs(toDate(day)).diff(dayjs(ev.startAt).startOf("day"), "month") + 1;
    case "weekdays": {
      const weeks = Math.floor(between / 7);
      let n = 5 * weeks;
      for (let k = start.n + 7 * weeks; k <= d.n; k++) {
        const wd = civilFromN(k).wd;
        if (wd >= 1 && wd <= 5) n++;
      }
      return n;
    }
    case "custom": {
      // Counted in date order.
      let n = 0;
      for (let k = start.n; k <= d.n; k++) if (customOnCivil(ev.repeatCustom, start, civilFromN(k))) n++;
      return n;
    }
    default:
      return 1;
  }
}

export function movedOutOf(events: readonly ScheduleEvent[], seriesId: string): ScheduleEvent[] {
  return events.filter((e) => e.movedFrom?.seriesId === seriesId);
}

export const DETACH_COPIED = ["title", "location", "remindBeforeMin", "note", "allDay", "url", "subtasks", "tags"] as const;

const DETACH_LABELS: Record<(typeof DETACH_COPIED)[number], string> = {
  title: "标题",
  location: "地点",
  remindBeforeMin: "提前量",
  note: "备注",
  allDay: "全天",
  url: "链接",
  subtasks: "子任务",
  tags: "标签",
};

export function detachedEdits(copy: ScheduleEvent, series: ScheduleEvent): string[] {
  const json = (v: unknown) => JSON.stringify(v ?? null);
  return DETACH_COPIED.filter((f) => json(copy[f]) !== json(series[f])).map((f) => DETACH_LABELS[f]);
}
