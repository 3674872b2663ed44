// Local dates, day keys, spans and tag lists.
import dayjs, { type Dayjs } from "dayjs";
import "dayjs/locale/zh-cn";
import updateLocale from "dayjs/plugin/updateLocale";
import utc from "dayjs/plugin/utc";
import timezone from "dayjs/plugin/timezone";

dayjs.extend(updateLocale);
dayjs.extend(utc);
dayjs.extend(timezone);
dayjs.locale("zh-cn");

export { dayjs };
export type { Dayjs };

export type TimeInput = string | number | Date | Dayjs;

let weekStartDay: 0 | 1 = 1;
dayjs.updateLocale("zh-cn", { weekStart: weekStartDay });

/** Sets the first day of the week (0 Sunday, 1 Monday) for every calendar rule. */
export function applyWeekStart(n: number): void {
  weekStartDay = n === 0 ? 0 : 1;
  dayjs.updateLocale("zh-cn", { weekStart: weekStartDay });
}

export function currentWeekStart(): 0 | 1 {
  return weekStartDay;
}

/** "YYYY-MM-DD" of the local calendar date. */
export function dayKey(t: TimeInput): string {
  return dayjs(t).format("YYYY-MM-DD");
}

function startOfDay(day: TimeInput): Dayjs {
  return dayjs(day).startOf("day");
}

export function spansDay(start: TimeInput | undefined, end: TimeInput | undefined, day: TimeInput): boolean {
  if (start === undefined || start === "") return false;
  const s = dayjs(start);
  if (!s.isValid()) return false;
  const d0 = startOfDay(day);
  const d1 = d0.add(1, "day");
  if (!s.isBefore(d0) && s.isBefore(d1)) return true;
  if (end === undefined || end === "") return false;
  const e = dayjs(end);
  return e.isAfter(s) && s.isBefore(d1) && e.isAfter(d0);
}

export function clipToDay(start: TimeInput, end: TimeInput | undefined, day: TimeInput): { start: Dayjs; end: Dayjs } {
  const s = dayjs(start);
  const e = end === undefined || end === "" ? s : dayjs(end);
  const d0 = startOfDay(day);
  const d1 = d0.add(1, "day");
  return { start: s.isBefore(d0) ? d0 : s, end: e.isAfter(d1) ? d1 : e };
}

/** Reads "HH:mm"; null for anything else. */
export function parseClockText(clock: string | undefined): { hour: number; minute: number } | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec((clock ?? "").trim());
  if (!m) return null;
  const hour = Number(m[1]);
  const minute = Number(m[2]);
  if (hour > 23 || minute > 59) return null;
  return { hour, minute };
}

export interface DaySpan {
  dueAt?: string;
  endAt?: string;
  allDay?: boolean;
}

export function dayTimeSpan(day: string, clock: string, durationMin: number, endDay = ""): DaySpan {
  if (!day) return {};
  const base = startOfDay(day);
  if (!base.isValid()) return {};
  const c = parseClockText(clock);
  const start = c ? base.hour(c.hour).minute(c.minute) : base;
  const duration = Number.isFinite(durationMin) && durationMin > 0 ? durationMin : 0;
  let end: Dayjs | undefined;
  if (!endDay) {
    if (c && duration > 0) end = start.add(duration, "minute");
  } else {
    let last = startOfDay(endDay);
    if (!last.isValid() || last.isBefore(base)) last = base;
    if (c) {
      const endClock = duration > 0 ? start.add(duration, "minute") : start;
      end = last.hour(endClock.hour()).minute(endClock.minute());
    } else {
      end = last.add(1, "day");
    }
    if (end.isBefore(start)) end = end.add(1, "day");
  }
  const out: DaySpan = { dueAt: start.toISOString() };
  if (end) out.endAt = end.toISOString();
  out.allDay = !c;
  return out;
}

export function formatSpan(start: TimeInput, end?: TimeInput, allDay = false): string {
  const s = dayjs(start);
  const e = end === undefined || end === "" ? undefined : dayjs(end);
  if (allDay) {
    let text = s.format("M月D日");
    if (e) {
      const last = e.subtract(1, "millisecond");
      if (last.startOf("day").isAfter(s.startOf("day"))) text += " – " + last.format("M月D日");
    }
    return text + " · 没定时刻";
  }
  let text = s.format("M月D日 HH:mm");
  if (e) text += " – " + (e.isSame(s, "day") ? e.format("HH:mm") : e.format("M月D日 HH:mm"));
  return text;
}

export function atDayTime(time: TimeInput, clock: string): number {
  const [h, m] = String(clock ?? "").split(":");
  const hour = Number.parseInt(h ?? "", 10);
  const minute = Number.parseInt(m ?? "", 10);
  return startOfDay(time)
    .hour(Number.isFinite(hour) ? hour : 9)
    .minute(Number.isFinite(minute) ? minute : 0)
    .valueOf();
}

export function todayAt(hour: number, minute = 0): string {
  return dayjs().hour(hour).minute(minute).second(0).millisecond(0).toISOString();
}

export function normalizeTags(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const v of value) {
    if (typeof v !== "string") continue;
    const t = v.trim();
    if (t && !out.includes(t)) out.push(t);
  }
  return out;
}

export function hasTag(tags: unknown, tag: string): boolean {
  return normalizeTags(tags).includes(tag);
}

export function mergeTagLists(tags: unknown, items: readonly { tags?: unknown }[]): string[] {
  const all: unknown[] = [...normalizeTags(tags)];
  for (const item of items) all.push(...normalizeTags(item.tags));
  return normalizeTags(all);
}
