// What the calendars draw, read from the schedule over a whole range at once.
import { dayjs, dayKey } from "../dates";
import type { Draft, ScheduleEvent, Slot, Todo } from "../records";
import { isDoneOn, occurrencesInRange, type Occurrence } from "../recurrence";
import { isTodoOverdue, todoHasTime } from "../todos";
import { monthGridDays } from "./month";
import type { GridItem } from "./hours";

const MIN_MS = 60_000;
const ms = (t: string | undefined) => (t ? new Date(t).getTime() : NaN);

/** A chat draft still waiting for the user's word. */
export interface PendingDraft {
  msgId: string;
  draft: Draft;
}

export type CalendarItem =
  | (GridItem & { kind: "event"; occ: Occurrence; day: string; done: boolean })
  | (GridItem & { kind: "todo"; todo: Todo })
  | (GridItem & { kind: "slot"; slot: Slot; todo: Todo })
  | (GridItem & { kind: "draft"; pending: PendingDraft });

/** Shown daily in a thin bar instead of one chip or block a day. */
export function isEveryDaySeries(ev: ScheduleEvent): boolean {
  return ev.repeat === "daily" || ev.repeat === "weekdays";
}

export function draftTime(d: Draft): string | undefined {
  return d.startAt ?? d.dueAt;
}

export function eventItem(o: Occurrence, day: string): CalendarItem {
  const start = ms(o.startAt);
  const done = !!o.event.doneOn && isDoneOn(o.event, day);
  return {
    key: o.event.id + ":" + day,
    kind: "event",
    start,
    end: o.endAt ? ms(o.endAt) : start + 30 * MIN_MS,
    occ: o,
    day,
    done,
  };
}

export function todoItem(t: Todo): CalendarItem {
  const start = ms(t.dueAt);
  return { key: "todo" + t.id, kind: "todo", start, end: t.endAt ? ms(t.endAt) : start + 30 * MIN_MS, todo: t };
}

/** `spansDay` for a start and optional end in epoch ms, against the day's midnights. */
export function touchesDay(s: number, e: number, d0: number, d1: number): boolean {
  return (s >= d0 && s < d1) || (e > s && s < d1 && e > d0);
}

function midnightsOf(day: string): [number, number] {
  const [y, m, d] = day.split("-").map(Number);
  return [new Date(y, m - 1, d).getTime(), new Date(y, m - 1, d + 1).getTime()];
}

/** Open timed to-dos overlapping the day. */
export function timedTodosOn(todos: readonly Todo[], day: string): Todo[] {
  const [d0, d1] = midnightsOf(day);
  return todos.filter((t) => !t.done && todoHasTime(t) && touchesDay(ms(t.dueAt), t.endAt ? ms(t.endAt) : NaN, d0, d1));
}

export interface DayGridInput {
  occurrences: readonly Occurrence[];
  todos: readonly Todo[];
  slots: readonly { slot: Slot; todo: Todo }[];
  drafts: readonly PendingDraft[];
}

/** The blocks of one day's hour grid: timed occurrences, open timed to-dos, live slots, pending drafts. */
export function dayGridItems(day: string, input: DayGridInput): CalendarItem[] {
  const out: CalendarItem[] = [];
  for (const o of input.occurrences) if (!o.event.allDay) out.push(eventItem(o, day));
  for (const t of timedTodosOn(input.todos, day)) out.push(todoItem(t));
  for (const { slot, todo } of input.slots) {
    out.push({ key: "slot" + slot.id, kind: "slot", start: ms(slot.startAt), end: ms(slot.endAt), slot, todo });
  }
  for (const p of input.drafts) {
    const at = draftTime(p.draft);
    if (!at || dayKey(at) !== day) continue;
    const start = ms(at);
    const end = p.draft.endAt ? ms(p.draft.endAt) : start + 60 * MIN_MS;
    out.push({ key: "draft" + p.msgId, kind: "draft", start, end, pending: p });
  }
  return out;
}

/** The times a day's hour range must cover. */
export function dayRangeTimes(day: string, items: readonly CalendarItem[], now?: number): number[] {
  const [d0, d1] = midnightsOf(day);
  const out: number[] = [];
  for (const it of items) {
    if (it.kind === "draft") {
      out.push(it.start);
      continue;
    }
    const s = Math.max(it.start, d0);
    const e = Math.min(it.end, d1);
    if (e > s) out.push(s, e - 1);
    else out.push(s);
  }
  if (now !== undefined && dayKey(now) === day) out.push(now);
  return out;
}

export interface MonthChip {
  key: string;
  kind: "event" | "todo";
  id: string;
  day: string;
  title: string;
  at: number;
  sort: number;
  done: boolean;
  overdue: boolean;
}

export interface MonthCell {
  day: string;
  inMonth: boolean;
  chips: MonthChip[];
  /** Events repeating daily or on weekdays, drawn as one thin bar. */
  everyDay: ScheduleEvent[];
}

/** Local midnights of each day key and of the day after the last. */
function dayBounds(days: readonly string[]): number[] {
  const out = days.map((d) => {
    const [y, m, dd] = d.split("-").map(Number);
    return new Date(y, m - 1, dd).getTime();
  });
  const last = new Date(out[out.length - 1]);
  out.push(new Date(last.getFullYear(), last.getMonth(), last.getDate() + 1).getTime());
  return out;
}

/** `chipAt` and `chipSortMinute` for a start inside [d0, d1), without parsing the day again. */
function chipPlace(start: number | undefined, d0: number, d1: number): { at: number; sort: number } {
  if (start === undefined || !(start >= d0 && start < d1)) return { at: 0, sort: -1 };
  const d = new Date(start);
  const minute = d.getHours() * 60 + d.getMinutes();
  return { at: Math.min(100, Math.max(0, ((minute - 420) / 900) * 100)), sort: minute };
}

/** The 42 cells of the month around `anchor`, occurrences read in one pass over the range. */
export function monthCells(
  events: readonly ScheduleEvent[],
  todos: readonly Todo[],
  anchor: string,
  now: number,
): MonthCell[] {
  const days = monthGridDays(anchor);
  const bounds = dayBounds(days);
  const month = dayjs(anchor).month();
  const byDay = occurrencesInRange(events, days[0], days[41]);
  const perDay: Todo[][] = days.map(() => []);
  for (const t of todos) {
    if (t.done || !t.dueAt) continue;
    const s = ms(t.dueAt);
    const e = t.endAt ? ms(t.endAt) : NaN;
    if (!Number.isFinite(s)) continue;
    // The days the to-do touches, as `spansDay` counts them.
    for (let i = 0; i < 42; i++) {
      const d0 = bounds[i];
      const d1 = bounds[i + 1];
      if (touchesDay(s, e, d0, d1)) perDay[i].push(t);
    }
  }
  return days.map((day, i) => {
    const d0 = bounds[i];
    const d1 = bounds[i + 1];
    const chips: MonthChip[] = [];
    const everyDay: ScheduleEvent[] = [];
    for (const o of byDay.get(day) ?? []) {
      const ev = o.event;
      if (isEveryDaySeries(ev)) {
        everyDay.push(ev);
        continue;
      }
      const { at, sort } = chipPlace(ev.allDay ? undefined : ms(o.startAt), d0, d1);
      chips.push({
        key: ev.id + ":" + day,
        kind: "event",
        id: ev.id,
        day,
        title: ev.title,
        at,
        sort,
        done: !!ev.doneOn && isDoneOn(ev, day),
        overdue: false,
      });
    }
    for (const t of perDay[i]) {
      const { at, sort } = chipPlace(t.allDay ? undefined : ms(t.dueAt), d0, d1);
      chips.push({
        key: "todo" + t.id,
        kind: "todo",
        id: t.id,
        day,
        title: t.title,
        at,
        sort,
        done: false,
        overdue: isTodoOverdue(t, now),
      });
    }
    chips.sort((a, b) => a.sort - b.sort);
    return { day, inMonth: Number(day.slice(5, 7)) - 1 === month, chips, everyDay };
  });
}
