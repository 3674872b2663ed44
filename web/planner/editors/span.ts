// The editor's span rules: the fields of the form turned into stored times.
import { dayjs, type Dayjs } from "../dates";

export const END_BEFORE_START = "结束日期和时间不能早于开始。";

export interface SpanFields {
  date: string;
  startTime: string;
  endDate: string;
  endTime: string;
  allDay: boolean;
}

export type EventSpan = { ok: true; startAt: string; endAt?: string } | { ok: false; error: string };

const clock = (day: Dayjs, hhmm: string) => {
  const [h, m] = hhmm.split(":").map(Number);
  return day.hour(h).minute(m).second(0).millisecond(0);
};

/** An event's start and end from the form; `fallbackDay` stands in for an empty date field. */
export function eventSpanOf(f: SpanFields, fallbackDay: string): EventSpan {
  const day = dayjs(f.date || fallbackDay).startOf("day");
  if (f.endDate && f.date && f.endDate < f.date) return { ok: false, error: END_BEFORE_START };
  if (f.allDay) {
    if (!f.endDate) return { ok: true, startAt: day.toISOString() };
    const last = dayjs(f.endDate < day.format("YYYY-MM-DD") ? day : f.endDate).startOf("day");
    return { ok: true, startAt: day.toISOString(), endAt: last.add(1, "day").toISOString() };
  }
  const start = clock(day, f.startTime || "09:00");
  if (!f.endDate && !f.endTime) return { ok: true, startAt: start.toISOString() };
  let end = clock(dayjs(f.endDate || day.format("YYYY-MM-DD")).startOf("day"), f.endTime || f.startTime || "09:00");
  if (end.isBefore(start) && !f.endDate) end = end.add(1, "day");
  if (end.isBefore(start)) return { ok: false, error: END_BEFORE_START };
  return { ok: true, startAt: start.toISOString(), endAt: end.toISOString() };
}

export interface TodoTiming {
  dueAt?: string;
  endAt?: string;
  allDay?: true;
}

const minutesOf = (hhmm: string) => {
  const [h, m] = hhmm.split(":").map(Number);
  return h * 60 + m;
};

/** A to-do's due and end from the form; an empty date clears the due. */
export function todoTimingOf(f: SpanFields): TodoTiming {
  if (!f.date) return {};
  const timed = !f.allDay && !!f.startTime;
  const length = timed && f.endTime ? (minutesOf(f.endTime) - minutesOf(f.startTime) + 1440) % 1440 : 0;
  const day = dayjs(f.date).startOf("day");
  const due = timed ? clock(day, f.startTime) : day;
  const out: TodoTiming = { dueAt: due.toISOString() };
  if (!timed) out.allDay = true;
  let end: Dayjs | undefined;
  if (f.endDate) {
    const last = dayjs(f.endDate).startOf("day");
    end = timed ? clock(last, f.endTime || f.startTime) : last.add(1, "day");
    if (end.isBefore(due)) end = end.add(1, "day");
  } else if (timed && length > 0) end = due.add(length, "minute");
  if (end) out.endAt = end.toISOString();
  return out;
}

/** The form's date and time fields for a start and end. */
export function spanFieldsOf(startAt: string | undefined, endAt: string | undefined, allDay: boolean): SpanFields {
  if (!startAt) return { date: "", startTime: "", endDate: "", endTime: "", allDay };
  const s = dayjs(startAt);
  const e = endAt ? dayjs(endAt) : undefined;
  const lastDay = e ? (allDay ? e.subtract(1, "millisecond") : e) : undefined;
  const endDate = lastDay && (allDay || !lastDay.isSame(s, "day")) ? lastDay.format("YYYY-MM-DD") : "";
  return {
    date: s.format("YYYY-MM-DD"),
    startTime: allDay ? "" : s.format("HH:mm"),
    endDate,
    endTime: e && !allDay ? e.format("HH:mm") : "",
    allDay,
  };
}
