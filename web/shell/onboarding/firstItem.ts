// The onboarding's first item: one plain-language line read into an event or a to-do.
import { dayjs, formatSpan } from "../../planner/dates";
import { parseQuickAdd } from "../../planner/quickAdd";
import type { Draft, ItemSource, ScheduleEvent, Todo } from "../../planner/records";
import type { ToastInput } from "../../ui/toasts";

export const FIRST_ITEM_MAX = 200;
export const NAME_MAX = 12;
export const ONLY_TIME_TOAST = "这条只有时间,没说要做什么";
export const UNDONE_TEXT = "撤销了 —— 那条就当没加过";
export const EXAMPLES = ["明早 9 点开周会", "周五前交周报", "每天 19:00 吃药"] as const;

export type FirstItemResult = { status: "only-time" } | { status: "created"; id: string; draft: Draft };

/** The draft to add: an event phrase without a stated clock time becomes a to-do. */
export function firstItemDraft(text: string): Draft | null {
  const whole = text.trim();
  const { draft, titleFound, clockStated, dateStated } = parseQuickAdd(whole);
  if (!titleFound) return null;
  if (draft.kind !== "event" || clockStated) return draft;
  if (draft.repeat && draft.repeat !== "none") return { kind: "todo", title: whole };
  if (dateStated && draft.startAt) {
    const todo: Draft = { kind: "todo", title: draft.title, dueAt: dayjs(draft.startAt).startOf("day").toISOString(), allDay: true };
    if (draft.allDay && draft.endAt) todo.endAt = draft.endAt;
    return todo;
  }
  return { kind: "todo", title: draft.title };
}

export function createFirstItem(
  text: string,
  source: ItemSource,
  addDraft: (draft: Draft, source: ItemSource) => string,
): FirstItemResult {
  const draft = firstItemDraft(text);
  if (!draft) return { status: "only-time" };
  return { status: "created", id: addDraft(draft, source), draft };
}

/** "记下了 · " + when + " " + title, or without a time "记下了 · " + title. */
export function itemNotedText(draft: Draft): string {
  const start = draft.startAt ?? draft.dueAt;
  if (!start) return "记下了 · " + draft.title;
  const when = draft.endAt
    ? formatSpan(start, draft.endAt, !!draft.allDay)
    : dayjs(start).format(draft.allDay ? "M月D日" : "M月D日 HH:mm");
  return "记下了 · " + when + " " + draft.title;
}

export interface NotedPorts {
  push(toast: ToastInput): unknown;
  undoCreateTodo(id: string): Todo | null;
  undoCreateEvent(id: string): ScheduleEvent | null;
  restoreTodoExact(todo: Todo): void;
  restoreEventExact(event: ScheduleEvent): void;
}

/** The toast of a created first item; its undo offers to bring the exact item back. */
export function showItemNoted(result: { id: string; draft: Draft }, ports: NotedPorts): void {
  const isTodo = result.draft.kind === "todo";
  ports.push({
    text: itemNotedText(result.draft),
    icon: "check",
    ttl: 8000,
    actionLabel: "撤销",
    undo: true,
    onAction: () => {
      const removed = isTodo ? ports.undoCreateTodo(result.id) : ports.undoCreateEvent(result.id);
      if (!removed) return false;
      ports.push({
        text: UNDONE_TEXT,
        icon: "undo",
        actionLabel: "恢复",
        onAction: () =>
          isTodo ? ports.restoreTodoExact(removed as Todo) : ports.restoreEventExact(removed as ScheduleEvent),
      });
      return true;
    },
  });
}
