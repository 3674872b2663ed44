// The privacy scope: items created in privacy mode, and all that hangs off them, are invisible
// to a session whose current turn is not private. Computed afresh on every call.
import type { ItemSource, ScheduleEvent, Slot, Todo } from "../../planner/records";
import type { ScheduleState } from "../../planner/scheduleStore";
import {
  NOT_LOADED,
  type AssistantRepo,
  type DayList,
  type EventRow,
  type SlotList,
  type TodoRow,
  type Upcoming,
  type Withheld,
  type Written,
} from "./assistantRepo";

export const PRIVATE_SLOT_REFUSAL = "没找到这条待办,这段时间没有排";

const isPrivateSource = (s?: ItemSource) => s?.private === true;

/** Ids of private events, to-dos and trashed to-dos, and of every event detached from a private series. */
export function privateIds(s: Pick<ScheduleState, "events" | "todos" | "trash">): Set<string> {
  const ids = new Set<string>();
  for (const e of s.events) if (isPrivateSource(e.source)) ids.add(e.id);
  for (const t of s.todos) if (isPrivateSource(t.source)) ids.add(t.id);
  for (const t of s.trash) if (isPrivateSource(t.source)) ids.add(t.id);
  for (const e of s.events) if (e.movedFrom && ids.has(e.movedFrom.seriesId)) ids.add(e.id);
  return ids;
}

function withhold(events: EventRow[], todos: TodoRow[], hidden: Set<string>) {
  const ordinals = new Map<string, number>();
  const ordinal = (id: string) => {
    if (!ordinals.has(id)) ordinals.set(id, ordinals.size + 1);
    return ordinals.get(id)!;
  };
  const withheld: Withheld = { events: [], todos: [] };
  const keptEvents = events.filter((e) => {
    if (!hidden.has(e.id)) return true;
    withheld.events.push({
      item: ordinal(e.id),
      startAt: e.startAt,
      ...(e.endAt ? { endAt: e.endAt } : {}),
      ...(e.allDay ? { allDay: true } : {}),
    });
    return false;
  });
  const keptTodos = todos.filter((t) => {
    if (!hidden.has(t.id)) return true;
    withheld.todos.push({
      item: ordinal(t.id),
      ...(t.dueAt ? { dueAt: t.dueAt } : {}),
      ...(t.allDay ? { allDay: true } : {}),
    });
    return false;
  });
  return { events: keptEvents, todos: keptTodos, withheld: ordinals.size > 0 ? withheld : undefined };
}

/** Distinct private records behind a withheld description. */
export function withheldCount(w: Withheld | undefined): number {
  if (!w) return 0;
  return new Set([...w.events.map((e) => e.item), ...w.todos.map((t) => t.item)]).size;
}

const notFound = { ok: false as const, why: "not-found" as const };

function scrubAlong<R>(answer: Written<R>, hidden: Set<string>): Written<R> & { withheld?: number } {
  if (!answer.ok || !answer.along) return answer;
  const along = answer.along.filter((t) => !hidden.has(t.id));
  const dropped = answer.along.length - along.length;
  return dropped > 0 ? { ...answer, along, withheld: dropped } : { ...answer, along };
}

function scrubSlots(list: SlotList, hidden: Set<string>): SlotList {
  const kept = list.filter((s) => !hidden.has(s.todoId)) as SlotList;
  const dropped = list.length - kept.length;
  if (dropped > 0) kept.withheld = dropped;
  return kept;
}

export function scopeRepo(
  repo: AssistantRepo,
  schedule: () => ScheduleState,
  seesPrivate: () => boolean,
): AssistantRepo {
  const hidden = () => (seesPrivate() ? new Set<string>() : privateIds(schedule()));
  const guardId =
    <A extends unknown[], R>(op: (id: string, ...rest: A) => Promise<Written<R>>) =>
    async (id: string, ...rest: A) => {
      const h = hidden();
      if (h.has(id)) return notFound;
      return scrubAlong(await op(id, ...rest), h);
    };
  const slotOf = (id: string): Slot | undefined => schedule().slots.find((s) => s.id === id);
  /** A reminder id (or item id, or "td:"/"ev:" + id + ":" + day) that points at a private item. */
  const linkedPrivate = async (id: string): Promise<boolean> => {
    const h = hidden();
    if (h.size === 0) return false;
    const m = /^(?:td|ev):(.+):\d{4}-\d\d-\d\d$/.exec(id);
    if ((m && h.has(m[1])) || h.has(id)) return true;
    const r = (await repo.listReminders()).find((x) => x.id === id);
    return !!(r?.refId && h.has(r.refId));
  };

  return {
    ...repo,
    async listUpcoming(days): Promise<Upcoming> {
      const answer = await repo.listUpcoming(days);
      const h = hidden();
      if (h.size === 0) return answer;
      const scoped = withhold(answer.events, answer.todos, h);
      return {
        ...answer,
        events: scoped.events,
        todos: scoped.todos,
        ...(scoped.withheld ? { withheld: scoped.withheld } : {}),
      };
    },
    async listOnDay(day): Promise<DayList> {
      const answer = await repo.listOnDay(day);
      const h = hidden();
      if (h.size === 0) return answer;
      const scoped = withhold(answer.events, answer.todos, h);
      return { events: scoped.events, todos: scoped.todos, ...(scoped.withheld ? { withheld: scoped.withheld } : {}) };
    },
    async getById(kind, id) {
      if (!schedule().hydrated) return { status: "error" as const };
      if (hidden().has(id)) return { status: "not-found" as const };
      return repo.getById(kind, id);
    },
    updateEvent: guardId(repo.updateEvent),
    deleteEvent: guardId(repo.deleteEvent),
    detachOccurrence: guardId(repo.detachOccurrence),
    updateTodo: guardId(repo.updateTodo),
    completeTodo: guardId(repo.completeTodo),
    deleteTodo: guardId(repo.deleteTodo),
    restoreTodo: guardId(repo.restoreTodo),
    async listSlots(day) {
      return scrubSlots(await repo.listSlots(day), hidden());
    },
    async listSlotsRange(from, to) {
      return scrubSlots(await repo.listSlotsRange(from, to), hidden());
    },
    async createSlot(todoId, startAt, endAt) {
      if (!schedule().hydrated) throw new Error(NOT_LOADED);
      if (hidden().has(todoId)) throw new Error(PRIVATE_SLOT_REFUSAL);
      return repo.createSlot(todoId, startAt, endAt);
    },
    async updateSlot(id, patch) {
      const slot = slotOf(id);
      if (slot && hidden().has(slot.todoId)) return notFound;
      return repo.updateSlot(id, patch);
    },
    async deleteSlot(id) {
      const slot = slotOf(id);
      if (slot && hidden().has(slot.todoId)) return notFound;
      return repo.deleteSlot(id);
    },
    async listReminders() {
      const list = await repo.listReminders();
      const h = hidden();
      const kept = list.filter((r) => !(r.refId && h.has(r.refId))) as Awaited<
        ReturnType<AssistantRepo["listReminders"]>
      > & { withheld?: number };
      if (kept.length < list.length) kept.withheld = list.length - kept.length;
      return kept;
    },
    async snoozeReminder(id, minutes) {
      return (await linkedPrivate(id)) ? { ok: false as const } : repo.snoozeReminder(id, minutes);
    },
    async doneReminder(id) {
      return (await linkedPrivate(id)) ? { ok: false as const } : repo.doneReminder(id);
    },
    async cancelReminder(id) {
      return (await linkedPrivate(id)) ? false : repo.cancelReminder(id);
    },
    async restoreReminder(id) {
      return (await linkedPrivate(id)) ? false : repo.restoreReminder(id);
    },
    async focusStats(spec) {
      const answer = await repo.focusStats(spec);
      const h = hidden();
      const hiddenRows = answer.byTodo.filter((r) => h.has(r.todoId));
      if (hiddenRows.length === 0) return answer;
      return {
        ...answer,
        byTodo: answer.byTodo.filter((r) => !h.has(r.todoId)),
        withheld: { todos: hiddenRows.length, minutes: hiddenRows.reduce((n, r) => n + r.minutes, 0) },
      };
    },
    async clearSlots(day, keep) {
      const h = hidden();
      return repo.clearSlots(day, (slot) => h.has(slot.todoId) || (keep?.(slot) ?? false));
    },
  };
}

export type { ScheduleEvent, Todo };
