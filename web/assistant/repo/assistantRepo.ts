// The assistant's repository over the planner's schedule and the memory store: rows the tools
// see, without toasts, answering write outcomes instead of throwing.
import { dayKey } from "../../planner/dates";
import { isDoneOn, isRepeating, movedOutOf, occurrencesInRange, occurrencesOn } from "../../planner/recurrence";
import type { Draft, ItemSource, ScheduleEvent, Slot, Todo } from "../../planner/records";
import type { ScheduleState } from "../../planner/scheduleStore";
import { faded, type MemoryFact, type MemorySourceKind } from "../memory/facts";
import type { MemoryState } from "../memory/memoryStore";
import { eventSnapshots, type SnapshotCache } from "../memory/snapshots";
import type { FocusRecord } from "../../focus/focusRules";
import type { GoalsState } from "../../planner/goalsStore";
import { goalsFocusOps } from "./goalsFocus";
import { reminderOps } from "./reminderOps";
import type { RemindersState } from "../../planner/reminders/store";

export const NOT_LOADED = "本机清单还没读完，请稍后再试";
export const UPCOMING_MAX_DAYS = 62;
export const TRUNCATION_LOOKAHEAD_DAYS = 380;
const DAY_MS = 86_400_000;

export type NotFound = { ok: false; why: "not-found" };
export type Written<R> = { ok: true; row: R; along?: TodoRow[] } | { ok: false; why: string; row?: R };

export interface EventRow {
  id: string;
  title: string;
  startAt: string;
  endAt?: string;
  location?: string;
  note?: string;
  remindBeforeMin: number;
  repeat: ScheduleEvent["repeat"];
  allDay?: boolean;
  repeatCustom?: ScheduleEvent["repeatCustom"];
  skippedOn: string[];
  movedFrom?: { seriesId: string; day: string };
  movedOut?: { id: string; day: string }[];
  done?: boolean;
}

export interface TodoRow {
  id: string;
  title: string;
  dueAt?: string;
  priority: Todo["priority"];
  note?: string;
  allDay?: boolean;
  endAt?: string;
  goalId?: string;
  pomoEstimate?: number;
  pomoDone?: number;
  done?: boolean;
}

export interface SlotRow {
  id: string;
  todoId: string;
  startAt: string;
  endAt: string;
  done?: boolean;
  by: Slot["by"];
  todoTitle?: string;
}

export interface MemoryHit {
  id: string;
  text: string;
  kind?: MemorySourceKind;
  at: string;
}

export interface Withheld {
  events: { item: number; startAt: string; endAt?: string; allDay?: boolean }[];
  todos: { item: number; dueAt?: string; allDay?: boolean }[];
}

export interface Upcoming {
  events: EventRow[];
  todos: TodoRow[];
  horizonDays: number;
  truncated: boolean;
  withheld?: Withheld;
}

export interface DayList {
  events: EventRow[];
  todos: TodoRow[];
  withheld?: Withheld;
}

export interface SlotList extends Array<SlotRow> {
  withheld?: number;
}

export interface RepoStores {
  schedule(): ScheduleState;
  memory(): MemoryState;
  snapshots?: SnapshotCache;
  goals?(): GoalsState;
  focusRecords?(): readonly FocusRecord[];
  reminders?(): RemindersState;
  flushReminders?(): Promise<void>;
  now?(): number;
}

const notFound: NotFound = { ok: false, why: "not-found" };

export function eventRow(ev: ScheduleEvent, all: readonly ScheduleEvent[] = []): EventRow {
  const row: EventRow = {
    id: ev.id,
    title: ev.title,
    startAt: ev.startAt,
    ...(ev.endAt !== undefined ? { endAt: ev.endAt } : {}),
    ...(ev.location !== undefined ? { location: ev.location } : {}),
    ...(ev.note !== undefined ? { note: ev.note } : {}),
    remindBeforeMin: ev.remindBeforeMin,
    repeat: ev.repeat,
    ...(ev.allDay ? { allDay: true } : {}),
    ...(ev.repeatCustom ? { repeatCustom: ev.repeatCustom } : {}),
    skippedOn: ev.skippedOn ?? [],
    ...(ev.movedFrom ? { movedFrom: { ...ev.movedFrom } } : {}),
  };
  const out = movedOutOf(all, ev.id);
  if (out.length > 0) row.movedOut = out.map((e) => ({ id: e.id, day: e.movedFrom!.day }));
  return row;
}

export function baseTodoRow(t: Todo, pomoDone = 0): TodoRow {
  return {
    id: t.id,
    title: t.title,
    ...(t.dueAt !== undefined ? { dueAt: t.dueAt } : {}),
    priority: t.priority,
    ...(t.note !== undefined ? { note: t.note } : {}),
    ...(t.allDay ? { allDay: true } : {}),
    ...(t.endAt ? { endAt: t.endAt } : {}),
    ...(t.goalId ? { goalId: t.goalId } : {}),
    ...(t.pomoEstimate ? { pomoEstimate: t.pomoEstimate } : {}),
    ...(pomoDone > 0 ? { pomoDone } : {}),
  };
}

function startOfDay(ms: number): Date {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d;
}

const addDays = (d: Date, n: number) => {
  const out = new Date(d);
  out.setDate(out.getDate() + n);
  return out;
};

function slotRow(s: Slot, todos: readonly Todo[]): SlotRow {
  const todo = todos.find((t) => t.id === s.todoId);
  return {
    id: s.id,
    todoId: s.todoId,
    startAt: s.startAt,
    endAt: s.endAt,
    ...(s.done ? { done: true } : {}),
    by: s.by,
    ...(todo ? { todoTitle: todo.title } : {}),
  };
}

export function createAssistantRepo(stores: RepoStores) {
  const now = () => (stores.now ?? Date.now)();
  const snapshots = stores.snapshots ?? eventSnapshots;
  const sched = () => stores.schedule();
  const loaded = () => {
    if (!sched().hydrated) throw new Error(NOT_LOADED);
    return sched();
  };
  const pomodoros = (id: string) =>
    (stores.focusRecords?.() ?? []).filter((r) => r.todoId === id && r.mode === "pomodoro" && r.endedBy === "done")
      .length;
  const todoRow = (t: Todo) => baseTodoRow(t, pomodoros(t.id));
  const liveTodo = (id: string) => sched().todos.find((t) => t.id === id);
  const anyTodo = (id: string) => liveTodo(id) ?? sched().trash.find((t) => t.id === id);
  const event = (id: string) => sched().events.find((e) => e.id === id);

  const create = (draft: Draft, kind: "event" | "todo", source?: ItemSource): Written<EventRow | TodoRow> => {
    const id = sched().addDraft({ ...draft, kind }, source);
    if (kind === "event") {
      const ev = event(id);
      return ev ? { ok: true, row: eventRow(ev, sched().events) } : { ok: false, why: "not-written" };
    }
    const todo = liveTodo(id);
    return todo ? { ok: true, row: todoRow(todo) } : { ok: false, why: "not-written" };
  };

  const slotsBetween = (from: number, to: number): SlotList => {
    const s = sched();
    const live = new Set(s.todos.map((t) => t.id));
    return s.slots
      .filter((x) => live.has(x.todoId) && Date.parse(x.startAt) >= from && Date.parse(x.startAt) < to)
      .sort((a, b) => Date.parse(a.startAt) - Date.parse(b.startAt))
      .map((x) => slotRow(x, s.todos));
  };

  const more = goalsFocusOps({
    goals: stores.goals ?? (() => ({ hydrated: false }) as GoalsState),
    focusRecords: stores.focusRecords ?? (() => []),
    schedule: sched,
    now,
  });

  const reminders = reminderOps({
    reminders: stores.reminders ?? (() => ({ items: [] }) as unknown as RemindersState),
    schedule: sched,
    flushReminders: stores.flushReminders ?? (async () => {}),
    now,
  });

  return {
    ...more,
    ...reminders,
    async listUpcoming(days: number): Promise<Upcoming> {
      const s = loaded();
      const today = startOfDay(now());
      const span = Math.min(Math.max(0, Math.floor(days)), UPCOMING_MAX_DAYS);
      const events: EventRow[] = [];
      const seen = new Set<string>();
      if (span > 0) {
        const byDay = occurrencesInRange(s.events, dayKey(today), dayKey(addDays(today, span - 1)));
        for (const list of byDay.values())
          for (const occ of list) {
            const key = occ.event.id + "|" + occ.startAt;
            if (seen.has(key)) continue;
            seen.add(key);
            events.push({
              ...eventRow(occ.event, s.events),
              startAt: occ.startAt,
              ...(occ.endAt ? { endAt: occ.endAt } : {}),
            });
          }
      }
      const spanEnd = addDays(today, span).getTime();
      const horizon = addDays(today, Math.max(0, days)).getTime();
      for (const ev of s.events) {
        const at = Date.parse(ev.startAt);
        if (at >= spanEnd && at < horizon && !seen.has(ev.id + "|" + ev.startAt)) events.push(eventRow(ev, s.events));
      }
      events.sort((a, b) => Date.parse(a.startAt) - Date.parse(b.startAt));
      let truncated = false;
      if (days > span) {
        const series = s.events.filter(isRepeating);
        const last = Math.min(Math.floor(days), TRUNCATION_LOOKAHEAD_DAYS);
        if (series.length > 0 && last > span) {
          const after = occurrencesInRange(series, dayKey(addDays(today, span)), dayKey(addDays(today, last - 1)));
          truncated = [...after.values()].some((l) => l.length > 0);
        }
      }
      return { events, todos: s.todos.filter((t) => !t.done).map(todoRow), horizonDays: span, truncated };
    },

    async listOnDay(day: string): Promise<DayList> {
      const s = loaded();
      const events = occurrencesOn(s.events, day).map((o) => ({
        ...eventRow(o.event, s.events),
        startAt: o.startAt,
        ...(o.endAt ? { endAt: o.endAt } : {}),
        done: isDoneOn(o.event, day),
      }));
      const from = new Date(day + "T00:00:00").getTime();
      const to = from + DAY_MS;
      const todos = s.todos
        .filter((t) => {
          if (!t.dueAt) return false;
          const due = Date.parse(t.dueAt);
          const start = t.endAt ? due : due;
          const end = t.endAt ? Date.parse(t.endAt) : due;
          return (start >= from && start < to) || (start < to && end >= from);
        })
        .map((t) => ({ ...todoRow(t), done: t.done }));
      return { events, todos };
    },

    async getById(kind: "event" | "todo", id: string) {
      if (!sched().hydrated) return { status: "error" as const };
      const item = kind === "event" ? event(id) : anyTodo(id);
      if (!item) return { status: "not-found" as const };
      return {
        status: "found" as const,
        item: kind === "event" ? eventRow(item as ScheduleEvent, sched().events) : todoRow(item as Todo),
      };
    },

    async createEvent(draft: Draft, source?: ItemSource) {
      return create(draft, "event", source);
    },
    async createTodo(draft: Draft, source?: ItemSource) {
      return create(draft, "todo", source);
    },
    async setReminder(draft: Draft, source?: ItemSource) {
      return sched().addDraft({ ...draft, kind: "event", remindBeforeMin: 0 }, source);
    },

    async updateEvent(id: string, patch: Partial<ScheduleEvent>): Promise<Written<EventRow>> {
      if (!event(id) || !sched().updateEvent(id, patch)) return notFound;
      return { ok: true, row: eventRow(event(id)!, sched().events) };
    },

    async updateTodo(id: string, patch: Partial<Todo>): Promise<Written<TodoRow>> {
      if (!anyTodo(id)) return notFound;
      const answer = sched().updateTodo(id, patch as never);
      if (answer === false) return notFound;
      return { ok: true, row: todoRow(anyTodo(id)!), along: answer.along.map(todoRow) };
    },

    async detachOccurrence(id: string, day: string, patch: Partial<ScheduleEvent>): Promise<Written<EventRow>> {
      const series = event(id);
      if (!series) return notFound;
      const moved = sched().events.find((e) => e.movedFrom?.seriesId === id && e.movedFrom.day === day);
      if (moved) return { ok: false, why: "moved-already", row: eventRow(moved, sched().events) };
      const occ = occurrencesOn([series], day)[0];
      if (!occ) return notFound;
      const KEPT = ["title", "startAt", "endAt", "allDay", "location", "url", "note", "remindBeforeMin"] as const;
      const kept: Record<string, unknown> = {};
      for (const k of KEPT) if (k in patch) kept[k] = patch[k];
      const current: Record<string, unknown> = { ...series, startAt: occ.startAt, endAt: occ.endAt };
      const same = Object.entries(kept).every(([k, v]) => {
        const was = current[k];
        if (v === undefined || was === undefined) return v === was;
        if (k === "startAt" || k === "endAt") return Date.parse(String(v)) === Date.parse(String(was));
        return JSON.stringify(v) === JSON.stringify(was);
      });
      const occRow = {
        ...eventRow(series, sched().events),
        startAt: occ.startAt,
        ...(occ.endAt ? { endAt: occ.endAt } : {}),
      };
      if (same) return { ok: false, why: "unchanged", row: occRow };
      const newId = sched().detachOccurrence(id, day, kept as Partial<ScheduleEvent>, { silent: true });
      const copy = newId ? event(newId) : undefined;
      return copy ? { ok: true, row: eventRow(copy, sched().events) } : notFound;
    },

    async deleteEvent(id: string): Promise<Written<EventRow>> {
      const ev = event(id);
      if (!ev) return notFound;
      snapshots.store(ev);
      for (const child of movedOutOf(sched().events, id)) snapshots.store(child);
      const row = eventRow(ev, sched().events);
      sched().deleteEvent(id, { silent: true });
      return { ok: true, row };
    },

    async completeTodo(id: string): Promise<Written<TodoRow>> {
      const todo = liveTodo(id);
      if (!todo) return notFound;
      if (todo.done) return { ok: true, row: todoRow(todo), along: [] };
      const answer = sched().updateTodo(id, { done: true, doneAt: new Date(now()).toISOString() } as never);
      if (answer === false) return notFound;
      return { ok: true, row: todoRow(liveTodo(id) ?? todo), along: answer.along.map(todoRow) };
    },

    async deleteTodo(id: string): Promise<Written<TodoRow>> {
      const todo = liveTodo(id);
      if (!todo) return notFound;
      const answer = sched().deleteTodo(id, { silent: true });
      if (answer === false) return notFound;
      return { ok: true, row: todoRow(todo), along: answer.along.map(todoRow) };
    },

    async restoreTodo(id: string): Promise<Written<TodoRow>> {
      const answer = sched().restoreTodo(id);
      if (answer === false) return notFound;
      return { ok: true, row: todoRow(liveTodo(id)!), along: answer.along.map(todoRow) };
    },

    async listSlots(day: string): Promise<SlotList> {
      const from = new Date(day + "T00:00:00").getTime();
      return slotsBetween(from, from + DAY_MS);
    },
    async listSlotsRange(from: string, to: string): Promise<SlotList> {
      return slotsBetween(new Date(from + "T00:00:00").getTime(), new Date(to + "T00:00:00").getTime() + DAY_MS);
    },
    async createSlot(todoId: string, startAt: string, endAt: string): Promise<string> {
      return sched().addSlot(todoId, startAt, endAt, "agent");
    },
    async updateSlot(id: string, patch: Partial<Slot>): Promise<Written<SlotRow>> {
      if (!sched().slots.some((s) => s.id === id)) return notFound;
      sched().updateSlot(id, patch);
      return {
        ok: true,
        row: slotRow(
          sched().slots.find((s) => s.id === id)!,
          sched().todos,
        ),
      };
    },
    async deleteSlot(id: string): Promise<Written<SlotRow>> {
      const slot = sched().slots.find((s) => s.id === id);
      if (!slot) return notFound;
      sched().deleteSlot(id);
      return { ok: true, row: slotRow(slot, sched().todos) };
    },
    async clearSlots(day: string, keep?: (slot: Slot) => boolean): Promise<number> {
      const live = new Set(sched().todos.map((t) => t.id));
      return sched().clearSlotsOn(day, "agent", (slot) => !live.has(slot.todoId) || (keep?.(slot) ?? false));
    },
    async restoreSlots(slots: Slot[]): Promise<number> {
      return sched().restoreSlots(slots);
    },

    async searchMemory(query: string, k: number): Promise<MemoryHit[]> {
      const at = now();
      const q = query.trim();
      const hits: MemoryHit[] = [];
      for (const f of stores.memory().facts) {
        if (hits.length >= k) break;
        if (faded(f, at) || (q && !f.text.includes(q))) continue;
        hits.push({
          id: f.id,
          text: f.text,
          ...(f.source ? { kind: f.source.kind } : {}),
          at: f.source?.at ?? f.createdAt,
        });
      }
      return hits;
    },
    async countMemory(): Promise<number> {
      const at = now();
      return stores.memory().facts.filter((f) => !faded(f, at)).length;
    },
    async addMemory(text: string, sourceKind?: MemorySourceKind): Promise<string | null> {
      const source = sourceKind ? { kind: sourceKind, at: new Date(now()).toISOString() } : undefined;
      stores.memory().add(text, source ? { source } : {});
      return stores.memory().facts[0]?.id ?? null;
    },
    async updateMemory(id: string, text: string): Promise<Written<MemoryFact>> {
      if (!stores.memory().facts.some((f) => f.id === id)) return notFound;
      stores.memory().update(id, text);
      return { ok: true, row: stores.memory().facts.find((f) => f.id === id)! };
    },
    async deleteMemory(id: string): Promise<Written<MemoryFact>> {
      const fact = stores.memory().facts.find((f) => f.id === id);
      if (!fact) return notFound;
      stores.memory().remove(id);
      return { ok: true, row: fact };
    },
    async getMemory(id: string) {
      const fact = stores.memory().facts.find((f) => f.id === id);
      return fact ? { id: fact.id, text: fact.text, snapshot: structuredClone(fact) } : null;
    },
  };
}

export type AssistantRepo = ReturnType<typeof createAssistantRepo>;
