// What the detail column shows with nothing selected: done counts, what comes next, what is overdue.
import { dayKey, dayjs } from "../dates";
import type { ScheduleEvent, Todo } from "../records";
import { isDoneOn, isRepeating, occurrencesInRange } from "../recurrence";
import { isCompleted, isTodoOverdue, todoHasTime } from "../todos";
import { weekStartOf } from "./viewLabels";

export const NEXT_DAYS = 8;
export const NEXT_LIMIT = 6;
export const OVERDUE_LIMIT = 4;

export interface IdleStats {
  today: number;
  week: number;
  overdue: number;
}

export type NextRow =
  | { kind: "todo"; id: string; title: string; at: string; todo: Todo }
  | { kind: "event"; id: string; title: string; at: string; day: string; repeating: boolean };

function startsOn(startAt: string, day: string): boolean {
  return dayKey(startAt) === day;
}

export function idleStats(
  todos: readonly Todo[],
  events: readonly ScheduleEvent[],
  now: number,
  weekStart: number,
): IdleStats {
  const today = dayKey(now);
  const first = weekStartOf(now, weekStart);
  const firstMs = dayjs(first).startOf("day").valueOf();
  const doneDay = (t: Todo) => t.doneAt ?? t.dueAt;
  let todayCount = 0;
  let weekCount = 0;
  for (const t of todos) {
    if (!isCompleted(t)) continue;
    const at = doneDay(t);
    if (!at) continue;
    if (dayKey(at) === today) todayCount++;
    const ms = new Date(at).getTime();
    if (ms >= firstMs && ms <= now) weekCount++;
  }
  const occ = occurrencesInRange(events, first, today);
  for (const [day, list] of occ) {
    for (const o of list) {
      if (!startsOn(o.startAt, day) || !isDoneOn(o.event, day)) continue;
      weekCount++;
      if (day === today) todayCount++;
    }
  }
  return { today: todayCount, week: weekCount, overdue: todos.filter((t) => isTodoOverdue(t, now)).length };
}

export function nextRows(todos: readonly Todo[], events: readonly ScheduleEvent[], now: number): NextRow[] {
  const today = dayKey(now);
  const last = dayKey(dayjs(now).add(NEXT_DAYS - 1, "day"));
  const endMs = dayjs(now).startOf("day").add(NEXT_DAYS, "day").valueOf();
  const rows: NextRow[] = [];
  for (const [day, list] of occurrencesInRange(events, today, last)) {
    for (const o of list) {
      if (o.event.allDay || !startsOn(o.startAt, day) || isDoneOn(o.event, day)) continue;
      if (new Date(o.startAt).getTime() < now) continue;
      rows.push({
        kind: "event",
        id: o.event.id,
        title: o.event.title,
        at: o.startAt,
        day,
        repeating: isRepeating(o.event),
      });
    }
  }
  for (const t of todos) {
    if (t.done || !todoHasTime(t)) continue;
    const ms = new Date(t.dueAt!).getTime();
    if (ms >= now && ms < endMs) rows.push({ kind: "todo", id: t.id, title: t.title, at: t.dueAt!, todo: t });
  }
  return rows.sort((a, b) => new Date(a.at).getTime() - new Date(b.at).getTime()).slice(0, NEXT_LIMIT);
}

export function overdueRows(todos: readonly Todo[], now: number): Todo[] {
  return todos.filter((t) => isTodoOverdue(t, now)).slice(0, OVERDUE_LIMIT);
}
