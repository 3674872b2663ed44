// What releasing a calendar gesture writes: moved occurrences and resized items.
import { dayKey } from "../dates";
import type { ScheduleEvent, Slot, Todo } from "../records";
import { isRepeating } from "../recurrence";
import { q, toastWithUndo } from "../scheduleKit";
import { useSchedule } from "../scheduleStore";
import { resizedSpan, shiftedSpan, type Edge } from "./gestures";
import { spanTimes } from "./viewKit";

const iso = (t: number) => new Date(t).toISOString();
const ms = (t: string | undefined) => (t ? new Date(t).getTime() : NaN);

/** Moves one occurrence by days and minutes: a series detaches that day, a single event keeps its length. */
export function moveOccurrence(
  ev: ScheduleEvent,
  day: string,
  startAt: string,
  endAt: string | undefined,
  days: number,
  minutes: number,
): void {
  if (!days && !minutes) return;
  const s = useSchedule.getState();
  const next = shiftedSpan(ms(startAt), endAt ? ms(endAt) : undefined, days, minutes);
  if (isRepeating(ev)) {
    s.detachOccurrence(ev.id, day, {
      startAt: iso(next.start),
      ...(next.end !== undefined ? { endAt: iso(next.end) } : {}),
    });
    return;
  }
  s.moveEvent(ev.id, iso(next.start));
}

export type Resizable =
  | { kind: "event"; ev: ScheduleEvent; day: string; start: number; end?: number }
  | { kind: "todo"; todo: Todo; start: number; end?: number }
  | { kind: "slot"; slot: Slot; start: number; end: number };

/** Writes a resized edge; single events and to-dos say so with an undo. */
export function commitResize(r: Resizable, edge: Edge, changeMin: number): void {
  if (!changeMin) return;
  const span = resizedSpan(r.start, r.end, edge, changeMin);
  const s = useSchedule.getState();
  if (r.kind === "slot") return s.updateSlot(r.slot.id, { startAt: iso(span.start), endAt: iso(span.end) });
  if (r.kind === "event") {
    const { ev } = r;
    if (isRepeating(ev)) {
      s.detachOccurrence(ev.id, r.day, { startAt: iso(span.start), endAt: iso(span.end) }, { silent: true });
      return;
    }
    const before = { startAt: ev.startAt, endAt: ev.endAt };
    const after = { startAt: iso(span.start), endAt: iso(span.end) };
    s.updateEvent(ev.id, after);
    toastWithUndo(
      q(ev.title) + "改为 " + spanTimes(span.start, span.end),
      () => {
        const cur = useSchedule.getState().events.find((e) => e.id === ev.id);
        return !!cur && cur.startAt === after.startAt && cur.endAt === after.endAt;
      },
      () => void useSchedule.getState().updateEvent(ev.id, before),
    );
    return;
  }
  const { todo } = r;
  const before = { dueAt: todo.dueAt, endAt: todo.endAt };
  const after = { dueAt: iso(span.start), endAt: iso(span.end) };
  s.updateTodo(todo.id, after);
  toastWithUndo(
    q(todo.title) + "改为 " + spanTimes(span.start, span.end),
    () => {
      const cur = useSchedule.getState().todos.find((t) => t.id === todo.id);
      return !!cur && cur.dueAt === after.dueAt && cur.endAt === after.endAt;
    },
    () => void useSchedule.getState().updateTodo(todo.id, before),
  );
}

/** The day key a moved occurrence lands on. */
export const landingDay = (startAt: string, days: number) => dayKey(shiftedSpan(ms(startAt), undefined, days, 0).start);
