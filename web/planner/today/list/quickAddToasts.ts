// What the list's quick add does with a line: parse, add, and the toasts with undo and restore.
import { formatSpan } from "../../dates";
import { ports } from "../../ports";
import type { Bucket } from "../../records";
import { useSchedule } from "../../scheduleStore";
import { BUCKET_LABEL } from "../../todos";
import { ONLY_TIME_TEXT, quickTodoOrTalk } from "../../capture/quickCapture";

export const ADDED_PREFIX = "加好了 —— ";
export const UNDONE_ADD_TEXT = "撤销了 —— 那条就当没加过";

/** Adds the line as a to-do of the bucket (and tag); answers the new id, or null when nothing was added. */
export function quickAddLine(text: string, bucket: Bucket, tag: string | null): string | null {
  const line = text.trim();
  if (!line) return null;
  const { draft, onlyTime } = quickTodoOrTalk(line);
  if (onlyTime) {
    ports().pushToast({ text: ONLY_TIME_TEXT, icon: "bell", ttl: 6000 });
    return null;
  }
  const stage = bucket === "waiting" || bucket === "doing" ? bucket : undefined;
  const s = useSchedule.getState();
  const id = s.addDraft(
    draft,
    { kind: "manual", at: new Date().toISOString() },
    { stage, tags: tag ? [tag] : undefined },
  );
  const made = useSchedule.getState().todos.find((t) => t.id === id);
  const title = made?.title ?? draft.title;
  const staged = stage ? BUCKET_LABEL[stage] + " · " : "";
  const text2 = made?.dueAt
    ? ADDED_PREFIX + staged + formatSpan(made.dueAt, made.endAt, !!made.allDay) + " " + title
    : ADDED_PREFIX + (staged || "未安排 ") + title;
  ports().pushToast({
    text: text2,
    icon: "check",
    ttl: 8000,
    actionLabel: "撤销",
    undo: true,
    onAction: () => {
      const record = useSchedule.getState().undoCreateTodo(id);
      if (!record) return false;
      ports().pushToast({
        text: UNDONE_ADD_TEXT,
        icon: "undo",
        actionLabel: "恢复",
        onAction: () => useSchedule.getState().restoreTodoExact(record),
      });
      return true;
    },
  });
  return id;
}
