// Shared pieces of the schedule store's actions: state type, commit, undo toasts, texts.
import { dayjs, type TimeInput } from "./dates";
import type { ScheduleEvent, Slot, Todo } from "./records";
import { ports, type PlannerPorts, type ToastInput } from "./ports";
import type { PlannerRegistries } from "./registries";

export type View = "list" | "day" | "week" | "month";

export interface ScheduleLists {
  events: ScheduleEvent[];
  todos: Todo[];
  trash: Todo[];
  slots: Slot[];
}

export interface ScheduleData extends ScheduleLists {
  view: View;
  anchor: string;
  hydrated: boolean;
}

export interface StoreApi<S> {
  /** The store's own ports. */
  ports(): PlannerPorts;
  /** The store's undone-creation and put-back registries. */
  registries: PlannerRegistries;
  /** A new item id from the store's counter. */
  nextId(): string;
  get(): S;
  set(partial: Partial<S>): void;
  /** Hands a snapshot of the current lists to the write queue. */
  persist(): void;
}

export const NOT_UNDOABLE = "这条已经不在可撤销的状态了";

export function commit<S extends ScheduleData>(api: StoreApi<S>, next: Partial<ScheduleLists>): void {
  api.set(next as Partial<S>);
  api.persist();
}

export type ExtraToast = Omit<ToastInput, "text" | "actionLabel" | "onAction" | "undo">;

/** The undo toasts of a store, pushed through the given ports. */
export function undoToasts(p: () => Pick<PlannerPorts, "pushToast">) {
  /** Says the step can no longer be undone; returns false for the undo history. */
  function refuseUndo(): false {
    p().pushToast({ text: NOT_UNDOABLE, icon: "undo" });
    return false;
  }

  /**
   * A toast whose undo runs only while `still()` holds (the state is what the step left);
   * otherwise it says so and changes nothing.
   */
  function toastWithUndo(text: string, still: () => boolean, undo: () => void | boolean, extra: ExtraToast = {}): number {
    return p().pushToast({
      text,
      icon: extra.icon ?? "undo",
      ...extra,
      actionLabel: "撤销",
      undo: true,
      onAction: () => {
        if (!still()) return refuseUndo();
        return undo() !== false;
      },
    });
  }

  return { refuseUndo, toastWithUndo };
}

/** Undo toasts through the planner's ports. */
export const { refuseUndo, toastWithUndo } = undoToasts(ports);

export const md = (t: TimeInput) => dayjs(t).format("M月D日");
export const mdhm = (t: TimeInput) => dayjs(t).format("M月D日 HH:mm");
export const hm = (t: TimeInput) => dayjs(t).format("HH:mm");
export const q = (title: string) => "「" + title + "」";

export function missingTodo(action: string, id: string): false {
  console.warn("[schedule] " + action + ":找不到待办 " + id + " —— 活列表与垃圾箱里都没有,这一次写入什么都没做");
  return false;
}

export function nowIso(): string {
  return new Date().toISOString();
}

export const EVENT_FIELDS: (keyof ScheduleEvent)[] = [
  "id", "title", "startAt", "endAt", "location", "remindBeforeMin", "allDay", "repeat", "repeatCustom", "url", "note",
  "source", "activity", "doneOn", "skippedOn", "movedFrom", "tags", "subtasks",
];

/** The event with its fields in the written order (fields of other versions kept at the end). */
export function orderEvent(ev: ScheduleEvent): ScheduleEvent {
  const out: Record<string, unknown> = {};
  const src = ev as unknown as Record<string, unknown>;
  for (const k of EVENT_FIELDS) if (src[k] !== undefined) out[k] = src[k];
  for (const k of Object.keys(src)) if (!(k in out) && src[k] !== undefined) out[k] = src[k];
  return out as unknown as ScheduleEvent;
}

export function replaceById<T extends { id: string }>(list: readonly T[], id: string, fn: (t: T) => T): T[] {
  return list.map((t) => (t.id === id ? fn(t) : t));
}
