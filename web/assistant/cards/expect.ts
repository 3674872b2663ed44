// The values a patch undo expects to find: what the tool left, read right after it ran, so that
// undo can tell the tool's values from the user's later edits.
import type { ReceiptCard, UndoDescriptor } from "../tools/results";
import type { ScheduleState } from "../../planner/scheduleStore";
import type { GoalsState } from "../../planner/goalsStore";
import type { MemoryState } from "../memory/memoryStore";

export interface RecordStores {
  schedule(): Pick<ScheduleState, "events" | "todos" | "trash" | "slots">;
  goals(): Pick<GoalsState, "goals" | "habits">;
  memory(): Pick<MemoryState, "facts">;
  prefs?(): Record<string, unknown>;
  care?(): { care: object; pausedUntil: number };
}

type Row = Record<string, unknown>;

/** The current record of that kind, or undefined. */
export function recordIn(stores: RecordStores, kind: string, id: string): Row | undefined {
  const s = stores.schedule();
  const find = (list: readonly { id: string }[]) => list.find((x) => x.id === id) as Row | undefined;
  if (kind === "event") return find(s.events);
  if (kind === "todo") return find(s.todos) ?? find(s.trash);
  if (kind === "slot") return find(s.slots);
  if (kind === "memory") return find(stores.memory().facts);
  if (kind === "goal") return find(stores.goals().goals);
  if (kind === "habit") return find(stores.goals().habits);
  if (kind === "settings") return stores.prefs?.();
  if (kind === "care") {
    const c = stores.care?.();
    return c ? { ...c.care, pausedUntil: c.pausedUntil } : undefined;
  }
  return undefined;
}

const copy = <T,>(v: T): T => (v === undefined ? v : structuredClone(v));

export function expectationOf(undo: UndoDescriptor, stores: RecordStores): UndoDescriptor["expect"] | undefined {
  if (undo.op !== "patch" || !undo.patch) return undefined;
  if (undo.kind === "postpone") {
    const todos = (undo.patch.todos as { id: string }[] | undefined) ?? [];
    return todos.map(({ id }) => {
      const t = recordIn(stores, "todo", id);
      return { id, dueAt: t?.dueAt as string | undefined, endAt: t?.endAt as string | undefined };
    });
  }
  if (undo.kind === "order") return undefined;
  const rec = recordIn(stores, undo.kind, undo.id);
  if (!rec) return undefined;
  const out: Record<string, unknown> = {};
  for (const field of Object.keys(undo.patch)) out[field] = copy(rec[field]);
  return out;
}

/** The receipt with its undo's expectation, when it has a patch undo. */
export function withUndoExpectation(display: ReceiptCard, stores: RecordStores): ReceiptCard {
  if (!display.undo || display.undo.expect) return display;
  const expect = expectationOf(display.undo, stores);
  return expect ? { ...display, undo: { ...display.undo, expect } } : display;
}
