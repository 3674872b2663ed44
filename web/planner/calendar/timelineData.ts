// The entries of a day's timeline and untimed bar, read from the day's occurrences.
import { dayjs, dayKey, spansDay } from "../dates";
import type { Occurrence } from "../recurrence";
import { isDoneOn, isRepeating } from "../recurrence";
import type { Todo } from "../records";
import { isTodoOverdue, todoHasTime } from "../todos";

const ms = (t: string | undefined) => (t ? new Date(t).getTime() : NaN);

export interface TimelineItem {
  kind: "event" | "todo";
  id: string;
  day: string;
  title: string;
  start: number;
  end?: number;
  done: boolean;
  allDay: boolean;
  recurring: boolean;
  overdue: boolean;
  location?: string;
}

/** The day's timed occurrences and the to-dos with a time overlapping it, sorted by start. */
export function timedItemsOn(
  day: string,
  occurrences: readonly Occurrence[],
  todos: readonly Todo[],
  now: number,
): TimelineItem[] {
  const out: TimelineItem[] = [];
  for (const o of occurrences) {
    if (o.event.allDay) continue;
    out.push({
      kind: "event",
      id: o.event.id,
      day,
      title: o.event.title,
      start: ms(o.startAt),
      end: o.endAt ? ms(o.endAt) : undefined,
      done: isDoneOn(o.event, day),
      allDay: false,
      recurring: isRepeating(o.event),
      overdue: false,
      location: o.event.location,
    });
  }
  for (const t of todos) {
    if (!todoHasTime(t) || !spansDay(t.dueAt, t.endAt, day)) continue;
    out.push({
      kind: "todo",
      id: t.id,
      day,
      title: t.title,
      start: ms(t.dueAt),
      end: t.endAt ? ms(t.endAt) : undefined,
      done: t.done,
      allDay: false,
      recurring: !!t.recurrence,
      overdue: isTodoOverdue(t, now),
    });
  }
  return out.sort((a, b) => a.start - b.start);
}

export interface UntimedLines {
  late: { todo: Todo; days: number }[];
  untimed: Todo[];
  allDay: Occurrence[];
}

/** The untimed bar's three lines for a day. */
export function untimedLinesOn(
  day: string,
  occurrences: readonly Occurrence[],
  todos: readonly Todo[],
  now: number,
): UntimedLines {
  const today = dayKey(now);
  const late =
    day === today
      ? todos
          .filter((t) => !t.done && t.dueAt && dayKey(t.dueAt) < today && isTodoOverdue(t, now))
          .map((todo) => ({ todo, days: dayjs(today).diff(dayjs(todo.dueAt).startOf("day"), "day") }))
      : [];
  const lateIds = new Set(late.map((l) => l.todo.id));
  const untimed = todos.filter(
    (t) => !t.done && !!t.dueAt && !todoHasTime(t) && spansDay(t.dueAt, t.endAt, day) && !lateIds.has(t.id),
  );
  return { late, untimed, allDay: occurrences.filter((o) => o.event.allDay) };
}

/** The folded "已完成" section: done timed items, done untimed to-dos of the day, and on today those done today that were due earlier. */
export function doneSectionOn(
  day: string,
  timed: readonly TimelineItem[],
  todos: readonly Todo[],
  now: number,
): { key: string; kind: "event" | "todo"; id: string; title: string; time: string }[] {
  const out = timed
    .filter((i) => i.done)
    .map((i) => ({ key: i.kind + i.id, kind: i.kind, id: i.id, title: i.title, time: dayjs(i.start).format("HH:mm") }));
  const seen = new Set(out.map((o) => o.key));
  for (const t of todos) {
    if (!t.done || seen.has("todo" + t.id)) continue;
    if (t.dueAt && !todoHasTime(t) && spansDay(t.dueAt, t.endAt, day))
      out.push({ key: "todo" + t.id, kind: "todo", id: t.id, title: t.title, time: "没定时刻" });
    else if (day === dayKey(now) && t.dueAt && t.doneAt && dayKey(t.doneAt) === day && dayKey(t.dueAt) < day) {
      const due = dayjs(t.dueAt);
      out.push({
        key: "todo" + t.id,
        kind: "todo",
        id: t.id,
        title: t.title,
        time: "原定 " + due.format("M月D日") + (t.allDay ? "" : " " + due.format("HH:mm")),
      });
    }
  }
  return out;
}
