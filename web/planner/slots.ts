// Work slots booked for to-dos.
import { dayKey, type TimeInput } from "./dates";
import type { Slot, Todo } from "./records";

export interface SlotState {
  slots: readonly Slot[];
  todos: readonly Todo[];
  trash: readonly Todo[];
  hydrated: boolean;
}

export function liveSlots(state: Pick<SlotState, "slots" | "todos">): { slot: Slot; todo: Todo }[] {
  const live = new Map(state.todos.map((t) => [t.id, t]));
  return state.slots
    .filter((s) => live.has(s.todoId))
    .map((slot) => ({ slot, todo: live.get(slot.todoId)! }))
    .sort((a, b) => new Date(a.slot.startAt).getTime() - new Date(b.slot.startAt).getTime());
}

export function liveSlotsOn(state: Pick<SlotState, "slots" | "todos">, day: TimeInput): { slot: Slot; todo: Todo }[] {
  const key = dayKey(day);
  return liveSlots(state).filter((s) => dayKey(s.slot.startAt) === key);
}

export const ORPHAN_WAIT_REASON = "日程还没读完 —— 这会儿「活着的待办」是空的,照它回收会把全部工时删光";

export function orphanSlotIds(state: SlotState): { ids: string[]; reason?: string } {
  if (!state.hydrated) return { ids: [], reason: ORPHAN_WAIT_REASON };
  const known = new Set([...state.todos, ...state.trash].map((t) => t.id));
  return { ids: state.slots.filter((s) => !known.has(s.todoId)).map((s) => s.id) };
}
