// Today's and tomorrow's events and to-dos as the reminder engine and the reminders view see them.
// Schedule records are replaced, never mutated, so what a record gives for a day is kept per
// record: after a change only the records that changed are read again, and the occurrences of
// many unread records come from one range read over today and tomorrow.
import { atDayTime, currentWeekStart, dayjs } from "../dates";
import { DETACHED_ACTIVITY_PREFIX, type ActivityEntry, type ScheduleEvent, type Todo } from "../records";
import { occurrencesInRange, type Occurrence } from "../recurrence";
import type { TodayEvent, TodayTodo } from "./types";

const CREATION_LINES = new Set(["创建", "由对话创建", "由迷你条创建"]);

/** The creation time of an item from its activity (creation line or detach line). */
export function creationTime(activity: readonly ActivityEntry[] | undefined): number | undefined {
  const line = (activity ?? []).find((a) => CREATION_LINES.has(a.text) || a.text.startsWith(DETACHED_ACTIVITY_PREFIX));
  const t = line ? Date.parse(line.at) : NaN;
  return Number.isFinite(t) ? t : undefined;
}

/** One occurrence as the engine sees it; all-day ones ring on their day at `remindTime`. */
export function todayEventOf(o: Occurrence, day: number, remindTime: string): TodayEvent {
  const e: TodayEvent = {
    id: o.event.id,
    title: o.event.title,
    startAt: Date.parse(o.startAt),
    remindBeforeMin: o.event.remindBeforeMin,
  };
  if (o.event.location) e.location = o.event.location;
  if (o.endAt) e.endAt = Date.parse(o.endAt);
  if (o.event.allDay) e.fireAt = atDayTime(day, remindTime);
  const c = creationTime(o.event.activity);
  if (c !== undefined) e.createdAt = c;
  return e;
}

/** The open to-do due on the local day starting at d0, or null. */
export function todayTodoOf(td: Todo, d0: number, d1: number, remindTime: string): TodayTodo | null {
  if (td.done || !td.dueAt) return null;
  const due = Date.parse(td.dueAt);
  if (!(due >= d0 && due < d1)) return null;
  const item: TodayTodo = { id: td.id, title: td.title, dueAt: td.allDay ? atDayTime(due, remindTime) : due };
  const c = creationTime(td.activity);
  if (c !== undefined) item.createdAt = c;
  return item;
}

/** What one event gives for the two days of a reading. */
interface EventDays {
  key: string;
  today: TodayEvent[];
  tomorrow: Occurrence[];
}

/** A day's occurrences in start order, with each one's record and start time beside it. */
interface DayList<T> {
  values: T[];
  recs: ScheduleEvent[];
  ms: number[];
}

/** Records read one by one below this count; above it, together in one range read. */
const ONE_BY_ONE = 32;

/** The occurrences of `events` in start order (equal starts in list order) from each record's own. */
function collect<T>(events: readonly ScheduleEvent[], own: (ev: ScheduleEvent) => readonly T[], msOf: (v: T) => number): DayList<T> {
  const placed: { v: T; rec: ScheduleEvent; ms: number; pos: number }[] = [];
  events.forEach((rec, pos) => {
    for (const v of own(rec)) placed.push({ v, rec, ms: msOf(v), pos });
  });
  placed.sort((a, b) => a.ms - b.ms || a.pos - b.pos);
  return { values: placed.map((p) => p.v), recs: placed.map((p) => p.rec), ms: placed.map((p) => p.ms) };
}

/**
 * The same list for `events` from the list for `before`, when the two differ in one short stretch of
 * records: the stretch's occurrences come out and go back in; null when the stretch is long.
 */
function patch<T>(before: readonly ScheduleEvent[], last: DayList<T>, events: readonly ScheduleEvent[], own: (ev: ScheduleEvent) => readonly T[], msOf: (v: T) => number): DayList<T> | null {
  let head = 0;
  let tail = 0;
  const max = Math.min(before.length, events.length);
  while (head < max && before[head] === events[head]) head++;
  while (tail < max - head && before[before.length - 1 - tail] === events[events.length - 1 - tail]) tail++;
  const gone = new Set(before.slice(head, before.length - tail));
  const added = events.slice(head, events.length - tail);
  if (gone.size > ONE_BY_ONE || added.length > ONE_BY_ONE) return null;
  const out: DayList<T> = { values: [], recs: [], ms: [] };
  for (let i = 0; i < last.values.length; i++) {
    if (gone.has(last.recs[i])) continue;
    out.values.push(last.values[i]);
    out.recs.push(last.recs[i]);
    out.ms.push(last.ms[i]);
  }
  added.forEach((rec, k) => {
    const pos = head + k;
    for (const v of own(rec)) {
      const ms = msOf(v);
      let lo = 0;
      let hi = out.ms.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (out.ms[mid] <= ms) lo = mid + 1;
        else hi = mid;
      }
      while (lo > 0 && out.ms[lo - 1] === ms && events.indexOf(out.recs[lo - 1]) > pos) lo--;
      out.values.splice(lo, 0, v);
      out.recs.splice(lo, 0, rec);
      out.ms.splice(lo, 0, ms);
    }
  });
  return out;
}

export interface DayReader {
  /** Today's occurrences (start order) with the engine's fields. */
  eventsOn(events: readonly ScheduleEvent[], t: number, remindTime: string): TodayEvent[];
  /** Tomorrow's occurrences, start order. */
  eventsTomorrow(events: readonly ScheduleEvent[], t: number, remindTime: string): Occurrence[];
  /** The open to-dos due today, in list order. */
  todosOn(todos: readonly Todo[], t: number, remindTime: string): TodayTodo[];
}

export function createDayReader(): DayReader {
  const perEvent = new WeakMap<ScheduleEvent, EventDays>();
  const perTodo = new WeakMap<Todo, { key: string; value: TodayTodo | null }>();
  let lastEvents: { list: readonly ScheduleEvent[]; key: string; today: DayList<TodayEvent>; tomorrow: DayList<Occurrence> } | null = null;
  let lastTodos: { list: readonly Todo[]; key: string; value: TodayTodo[] } | null = null;

  const bounds = (t: number) => {
    const d0 = dayjs(t).startOf("day");
    return { d0: d0.valueOf(), d1: d0.add(1, "day").valueOf() };
  };
  const todayOf = (ev: ScheduleEvent) => perEvent.get(ev)?.today ?? [];
  const tomorrowOf = (ev: ScheduleEvent) => perEvent.get(ev)?.tomorrow ?? [];
  const startOf = (v: TodayEvent) => v.startAt;
  const occStart = (o: Occurrence) => Date.parse(o.startAt);

  function readEvents(events: readonly ScheduleEvent[], t: number, remindTime: string) {
    const { d0, d1 } = bounds(t);
    const key = d0 + "|" + remindTime + "|" + currentWeekStart();
    if (lastEvents && lastEvents.list === events && lastEvents.key === key) return lastEvents;
    const unread = events.filter((ev) => perEvent.get(ev)?.key !== key);
    const read = (list: readonly ScheduleEvent[]) => {
      for (const ev of list) perEvent.set(ev, { key, today: [], tomorrow: [] });
      let first = true;
      for (const occs of occurrencesInRange(list, d0, d1).values()) {
        for (const o of occs) {
          const e = perEvent.get(o.event)!;
          if (first) e.today.push(todayEventOf(o, d0, remindTime));
          else e.tomorrow.push(o);
        }
        first = false;
      }
    };
    if (unread.length > ONE_BY_ONE) read(unread);
    else for (const ev of unread) read([ev]);
    const prev = lastEvents && lastEvents.key === key ? lastEvents : null;
    const today = (prev && patch(prev.list, prev.today, events, todayOf, startOf)) ?? collect(events, todayOf, startOf);
    const tomorrow = (prev && patch(prev.list, prev.tomorrow, events, tomorrowOf, occStart)) ?? collect(events, tomorrowOf, occStart);
    lastEvents = { list: events, key, today, tomorrow };
    return lastEvents;
  }

  return {
    eventsOn: (events, t, remindTime) => readEvents(events, t, remindTime).today.values,
    eventsTomorrow: (events, t, remindTime) => readEvents(events, t, remindTime).tomorrow.values,
    todosOn(todos, t, remindTime) {
      const { d0, d1 } = bounds(t);
      const key = d0 + "|" + remindTime;
      if (lastTodos && lastTodos.list === todos && lastTodos.key === key) return lastTodos.value;
      const value: TodayTodo[] = [];
      for (const td of todos) {
        let hit = perTodo.get(td);
        if (!hit || hit.key !== key) perTodo.set(td, (hit = { key, value: todayTodoOf(td, d0, d1, remindTime) }));
        if (hit.value) value.push(hit.value);
      }
      lastTodos = { list: todos, key, value };
      return value;
    },
  };
}
