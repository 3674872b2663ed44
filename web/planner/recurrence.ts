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
  workdays: number[];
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
  const all = days.map((_, i) => i);
  return { days, all, workdays: all.filter((i) => days[i].civil.wd >= 1 && days[i].civil.wd <= 5), byWeekday, byMonthDay, monthEnds };
}

const NO_DAYS: readonly number[] = [];

/**
 * Positions in the range that a repeating event may occur on, from its start day on: exactly its days
 * for the plain repeats, for custom rules the days the rule's own test then decides.
 */
function seriesCandidates(ev: ScheduleEvent, start: Civil, ix: RangeIndex, startAt: number): readonly number[] {
  switch (ev.repeat) {
    case "daily":
      return ix.all;
    case "weekdays":
      return ix.workdays;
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

/** An occurrence with its start and the position of its event in the list, the order of equal starts. */
interface Placed {
  o: Occurrence;
  ms: number;
  pos: number;
}

const byStart = (a: Placed, b: Placed) => a.ms - b.ms || a.pos - b.pos;

/** "YYYY-MM-DDT" per UTC day number and "HH:MM:00.000Z" per minute of the day, for `isoOf`. */
const isoDays = new Map<number, string>();
const isoClocks: string[] = [];
const two = (v: number) => (v < 10 ? "0" : "") + v;

/** `new Date(ms).toISOString()`, assembled from cached pieces for whole minutes. */
function isoOf(ms: number): string {
  if (ms % 60_000 !== 0 || !(Math.abs(ms) <= 8.64e15)) return new Date(ms).toISOString();
  const n = Math.floor(ms / DAY_MS);
  let day = isoDays.get(n);
  if (day === undefined) {
    const text = new Date(n * DAY_MS).toISOString();
    day = text.slice(0, text.indexOf("T") + 1);
    if (isoDays.size >= 4096) isoDays.clear();
    isoDays.set(n, day);
  }
  const min = (ms - n * DAY_MS) / 60_000;
  return day + (isoClocks[min] ??= `${two(Math.floor(min / 60))}:${two(min % 60)}:00.000Z`);
}

interface SeriesItem {
  ev: ScheduleEvent;
  info: StartInfo;
  pos: number;
  wall: number;
}

/** A list split into single events and series (by wall time, in list order within one), with what the split read. */
interface Prepared {
  refs: ScheduleEvent[];
  seen: { startAt: string; endAt: string | undefined; repeat: unknown; rule: unknown }[];
  singles: { ev: ScheduleEvent; info: StartInfo; pos: number }[];
  series: SeriesItem[];
}

const preparedCache = new WeakMap<readonly ScheduleEvent[], Prepared>();

/** The split of an event list, kept per list while its records and the fields the split read stay the same. */
function prepared(events: readonly ScheduleEvent[]): Prepared {
  const hit = preparedCache.get(events);
  if (hit && hit.refs.length === events.length) {
    let same = true;
    for (let i = 0; i < events.length && same; i++) {
      const ev = events[i];
      const was = hit.seen[i];
      same = ev === hit.refs[i] && ev.startAt === was.startAt && ev.endAt === was.endAt && ev.repeat === was.repeat && ev.repeatCustom === was.rule;
    }
    if (same) return hit;
  }
  const out: Prepared = { refs: [...events], seen: [], singles: [], series: [] };
  events.forEach((ev, pos) => {
    out.seen.push({ startAt: ev.startAt, endAt: ev.endAt, repeat: ev.repeat, rule: ev.repeatCustom });
    const info = startInfo(ev);
    if (!Number.isFinite(info.ms)) return;
    if (isRepeating(ev)) out.series.push({ ev, info, pos, wall: info.hour * 60 + info.minute });
    else out.singles.push({ ev, info, pos });
  });
  // A stable sort keeps list order within one wall time.
  out.series.sort((a, b) => a.wall - b.wall);
  preparedCache.set(events, out);
  return out;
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
  const out = new Map<string, Occurrence[]>();
  if (!days.length) return out;
  const rangeEnd = days[days.length - 1].d1;
  const skipped = (ev: ScheduleEvent, day: RangeDay) => !!ev.skippedOn && ev.skippedOn.includes(day.key);
  const split = prepared(events);

  // Single events by their span.
  const singles: Placed[][] = days.map(() => []);
  for (const { ev, info, pos } of split.singles) {
    if (info.ms >= rangeEnd) continue;
    const spans = info.length !== undefined && info.length > 0;
    // Day starts only grow, so the walk ends at the first day the event can no longer touch.
    for (let i = Math.max(0, info.civil.n - fromN - 1); i < days.length; i++) {
      const { d0, d1 } = days[i];
      const starts = info.ms >= d0 && info.ms < d1;
      if (!starts && !(spans && info.ms < d1 && info.ms + info.length! > d0)) {
        if (d0 > info.ms) break;
        continue;
      }
      if (skipped(ev, days[i])) continue;
      const o: Occurrence = ev.endAt ? { event: ev, startAt: ev.startAt, endAt: ev.endAt } : { event: ev, startAt: ev.startAt };
      singles[i].push({ o, ms: info.ms, pos });
    }
  }

  // Per day the finished list; single events go in ahead of the first series start they precede.
  // A day with a clock change collects everything first and sorts once.
  for (const a of singles) a.sort(byStart);
  const lists = days.map(() => [] as Occurrence[]);
  const next = days.map(() => 0);
  const unsteady = days.map((day) => (day.steady ? undefined : ([] as Placed[])));
  // Starts and their texts per day for the current wall time, end texts per length: series share them.
  let wallNow = NaN;
  let starts: number[] = [];
  let startTexts: string[] = [];
  let endTexts = new Map<number, string[]>();
  // Series come in order of wall time, so that on a day without a clock change each day's list comes out sorted.
  for (const { ev, info, pos, wall } of split.series) {
    if (info.ms >= rangeEnd) continue;
    if (wall !== wallNow) {
      wallNow = wall;
      starts = days.map((day) => {
        const { y, m, d } = day.civil;
        return day.steady ? day.d0 + wall * 60_000 : new Date(y, m, d, info.hour, info.minute).getTime();
      });
      startTexts = new Array<string>(days.length).fill("");
      endTexts = new Map();
    }
    let ends: string[] | undefined;
    if (info.length !== undefined) {
      ends = endTexts.get(info.length);
      if (!ends) endTexts.set(info.length, (ends = new Array<string>(days.length).fill("")));
    }
    const at = info.civil.n - fromN;
    const test = ev.repeat === "custom";
    const skips = ev.skippedOn;
    for (const i of seriesCandidates(ev, info.civil, ix, at)) {
      if (i < at) continue;
      const day = days[i];
      if ((test && !customOnCivil(ev.repeatCustom, info.civil, day.civil)) || (skips && skips.includes(day.key))) continue;
      const s = starts[i];
      const startAt = startTexts[i] || (startTexts[i] = isoOf(s));
      const o: Occurrence = ends ? { event: ev, startAt, endAt: ends[i] || (ends[i] = isoOf(s + info.length!)) } : { event: ev, startAt };
      const collect = unsteady[i];
      if (collect) {
        collect.push({ o, ms: s, pos });
        continue;
      }
      const a = singles[i];
      const list = lists[i];
      let j = next[i];
      while (j < a.length && (a[j].ms - s || a[j].pos - pos) < 0) list.push(a[j++].o);
      next[i] = j;
      list.push(o);
    }
  }

  days.forEach((day, i) => {
    const a = singles[i];
    const collect = unsteady[i];
    const list = lists[i];
    if (collect) for (const x of a.concat(collect).sort(byStart)) list.push(x.o);
    else for (let j = next[i]; j < a.length; j++) list.push(a[j].o);
    out.set(day.key, list);
  });
  return out;
}

export function occurrencesOn(events: readonly ScheduleEvent[], day: TimeInput): Occurrence[] {
  const civil = civilOf(toDate(day));
  const key = keyOfCivil(civil);
  const d0 = new Date(civil.y, civil.m, civil.d).getTime();
  const d1 = new Date(civil.y, civil.m, civil.d + 1).getTime();
  // On a day without a clock change, a wall time is a plain offset from midnight.
  const steadyDay = d1 - d0 === DAY_MS;
  const out: { o: Occurrence; ms: number }[] = [];
  for (const ev of events) {
    if (ev.skippedOn && ev.skippedOn.includes(key)) continue;
    const info = startInfo(ev);
    if (!Number.isFinite(info.ms)) continue;
    if (!isRepeating(ev)) {
      const touches =
        (info.ms >= d0 && info.ms < d1) ||
        (info.length !== undefined && info.length > 0 && info.ms < d1 && info.ms + info.length > d0);
      if (!touches) continue;
      const o: Occurrence = { event: ev, startAt: ev.startAt };
      if (ev.endAt) o.endAt = ev.endAt;
      out.push({ o, ms: info.ms });
      continue;
    }
    if (!occursOnCivil(ev, civil, info.civil)) continue;
    const s = steadyDay
      ? d0 + (info.hour * 60 + info.minute) * 60_000
      : new Date(civil.y, civil.m, civil.d, info.hour, info.minute).getTime();
    const o: Occurrence = { event: ev, startAt: isoOf(s) };
    if (info.length !== undefined) o.endAt = isoOf(s + info.length);
    out.push({ o, ms: s });
  }
  out.sort((a, b) => a.ms - b.ms);
  return out.map((x) => x.o);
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
