// The main window's side of undoing an item the mini bar added: remove it, and when it had
// replaced an earlier item, put that one back exactly.
import type { ScheduleEvent, Todo } from "../../planner/records";
import type { UndoCreateOptions } from "../platformTypes";

export interface UndoCreateSchedule {
  undoCreateTodo(id: string): Todo | null;
  undoCreateEvent(id: string): ScheduleEvent | null;
  restoreTodoExact(todo: Todo): void;
  restoreEventExact(event: ScheduleEvent): void;
}

type Snapshot = { kind: "todo"; snap: Todo } | { kind: "event"; snap: ScheduleEvent };

/** One per main page: the snapshots of items a mini-bar rewrite replaced live in its memory. */
export function createUndoCreateFromMini(schedule: () => UndoCreateSchedule) {
  const replaced = new Map<string, Snapshot>();
  return function undoCreateFromMini(kind: string, id: string, opts: UndoCreateOptions = {}): void {
    const s = schedule();
    const removed: Snapshot | null =
      kind === "todo"
        ? (() => {
            const snap = s.undoCreateTodo(id);
            return snap ? { kind: "todo" as const, snap } : null;
          })()
        : (() => {
            const snap = s.undoCreateEvent(id);
            return snap ? { kind: "event" as const, snap } : null;
          })();
    if (opts.replacedBy) {
      if (removed) replaced.set(opts.replacedBy, removed);
      replaced.delete(id);
      return;
    }
    const earlier = replaced.get(id);
    if (!earlier) return;
    replaced.delete(id);
    if (earlier.kind === "todo") s.restoreTodoExact(earlier.snap);
    else s.restoreEventExact(earlier.snap);
  };
}
