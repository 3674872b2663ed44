// The repository's reminder operations over today's reminder list, with undo of snooze and cancel.
import { dayKey } from "../../planner/dates";
import type { ReminderItem } from "../../planner/reminders/types";
import type { RemindersState } from "../../planner/reminders/store";
import type { ScheduleState } from "../../planner/scheduleStore";
import { isDoneOn } from "../../planner/recurrence";

export const NO_LONGER_TODAY = "这条今天不再提醒了";

export interface ReminderRow {
  id: string;
  kind: ReminderItem["kind"];
  title: string;
  fireAt: string;
  state: ReminderItem["state"];
  refId?: string;
  at?: string;
}

export const reminderRow = (r: ReminderItem): ReminderRow => ({
  id: r.id,
  kind: r.kind,
  title: r.title,
  fireAt: new Date(r.state === "snoozed" && r.snoozeUntil !== undefined ? r.snoozeUntil : r.fireAt).toISOString(),
  state: r.state,
  ...(r.refId ? { refId: r.refId } : {}),
  ...(r.at !== undefined ? { at: new Date(r.at).toISOString() } : {}),
});

const closed = (r: ReminderItem) => r.state === "done" || r.state === "skipped";

export interface ReminderStores {
  reminders(): RemindersState;
  schedule(): ScheduleState;
  flushReminders(): Promise<void>;
  now?(): number;
}

export function reminderOps(stores: ReminderStores) {
  const now = () => (stores.now ?? Date.now)();
  const items = () => stores.reminders().items;
  const resolve = (id: string, any = false): ReminderItem | undefined => {
    const direct = items().find((r) => r.id === id);
    if (direct) return direct;
    const today = dayKey(now());
    return items().find((r) => r.id.endsWith(today) && r.refId === id && (any || !closed(r)));
  };
  const undoOf = (id: string) => {
    const before = stores.reminders().stepSnapshot(id);
    return (after: ReturnType<RemindersState["stepSnapshot"]>) => {
      let used = false;
      return async () => {
        if (used) return false;
        used = true;
        const ok = stores.reminders().revertStep(id, before, after);
        if (ok) await stores.flushReminders();
        return ok;
      };
    };
  };

  return {
    async listReminders(): Promise<ReminderRow[]> {
      return items().map(reminderRow);
    },
    async snoozeReminder(id: string, minutes: number) {
      const r = resolve(id);
      if (!r || closed(r)) return { ok: false as const };
      const undo = undoOf(r.id);
      const applied = stores.reminders().snooze(r.id, minutes, true);
      const after = items().find((x) => x.id === r.id);
      const redo = undo(stores.reminders().stepSnapshot(r.id));
      if (!after || after.state !== "snoozed")
        return { ok: true as const, collected: true, note: after?.note || NO_LONGER_TODAY, undo: redo };
      return { ok: true as const, minutes: applied ?? minutes, undo: redo };
    },
    async cancelReminder(id: string) {
      const r = resolve(id);
      if (!r || closed(r)) return false;
      const undo = undoOf(r.id);
      stores.reminders().dismiss(r.id, "已取消");
      return { ok: true as const, undo: undo(stores.reminders().stepSnapshot(r.id)) };
    },
    async restoreReminder(id: string) {
      const r = resolve(id, true);
      return r ? stores.reminders().restore(r.id) : false;
    },
    async doneReminder(id: string) {
      const r = resolve(id);
      if (!r) {
        const m = /^(td|ev):(.+):(\d{4}-\d\d-\d\d)$/.exec(id);
        const itemId = m ? m[2] : id;
        const s = stores.schedule();
        const todo = s.todos.find((t) => t.id === itemId);
        if (todo?.done) return { ok: true as const, title: todo.title, kind: "todo", already: true };
        const ev = s.events.find((e) => e.id === itemId);
        if (ev && isDoneOn(ev, dayKey(now())))
          return { ok: true as const, title: ev.title, kind: "event", already: true };
        return { ok: false as const };
      }
      if (r.state === "done") return { ok: true as const, title: r.title, kind: r.kind, already: true };
      const day = dayKey(r.at ?? r.fireAt);
      const linkedDone = () => {
        const s = stores.schedule();
        if (r.kind === "todo") return !!s.todos.find((t) => t.id === r.refId)?.done;
        const ev = r.kind === "event" ? s.events.find((e) => e.id === r.refId) : undefined;
        return ev ? isDoneOn(ev, day) : false;
      };
      const wasDone = linkedDone();
      stores.reminders().done(r.id);
      const after = items().find((x) => x.id === r.id);
      if (after?.state !== "done") return { ok: false as const };
      const nowDone = linkedDone();
      return { ok: true as const, title: r.title, kind: r.kind, ...(!wasDone && nowDone ? { completed: r.kind } : {}) };
    },
  };
}
