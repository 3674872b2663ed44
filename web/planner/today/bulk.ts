// Bulk actions over the picked to-dos: each hands its receipts to the chat's receipt batch and
// also shows a toast whose 撤销 is in the undo history (the chat column may be collapsed or absent).
import { useChat } from "../../assistant/stores";
import { dayjs } from "../dates";
import type { Priority, Todo } from "../records";
import { refuseUndo, toastWithUndo } from "../scheduleKit";
import { useSchedule } from "../scheduleStore";
import { useSelection } from "../selection";
import { isCompleted, shiftTodoTime, type TodoPatch } from "../todos";

export type TodoReceiptUndo =
  { kind: "todo"; id: string; op: "patch"; patch: TodoPatch } | { kind: "todo"; id: string; op: "restore" };
export interface TodoReceipt {
  kind: "todo";
  action: "complete" | "delete" | "update";
  title: string;
  undo: TodoReceiptUndo;
}

/** Where the receipt batch goes: the active chat session's undoable cards. */
export type UiBatchSink = (text: string, receipts: TodoReceipt[]) => void;
const chatBatch: UiBatchSink = (text, receipts) =>
  useChat.getState().pushUiBatch(
    text,
    receipts.map((r) => ({ ...r, undo: { ...r.undo } })),
  );
let uiBatchSink: UiBatchSink = chatBatch;
/** Tests: another sink; null puts the chat's back. */
export function setUiBatchSink(sink: UiBatchSink | null): void {
  uiBatchSink = sink ?? chatBatch;
}

const PRIORITY_TEXT: Record<Priority, string> = { high: "高", mid: "中", low: "低" };

const S = () => useSchedule.getState();
const live = (id: string) => S().todos.find((t) => t.id === id);
const binned = (id: string) => S().trash.find((t) => t.id === id);

function takePicked(): Todo[] {
  const ids = useSelection.getState().picked;
  useSelection.getState().clear();
  return ids.map((id) => live(id)).filter((t): t is Todo => !!t);
}

const alongText = (along: number) => (along > 0 ? ",连同 " + along + " 个子任务" : "");

interface Step {
  receipt: TodoReceipt;
  /** The state the step left is still there. */
  still(): boolean;
  undo(): void;
}

function report(text: string, steps: Step[], scope?: string): number {
  if (steps.length === 0) return 0;
  uiBatchSink(
    text,
    steps.map((s) => s.receipt),
  );
  toastWithUndo(
    text,
    () => steps.some((s) => s.still()),
    () => {
      const open = steps.filter((s) => s.still());
      if (open.length === 0) return refuseUndo();
      for (const s of open) s.undo();
      return true;
    },
    scope ? { scope } : {},
  );
  return steps.length;
}

export function bulkComplete(): number {
  const picked = takePicked().filter((t) => !t.done);
  const openBefore = new Set(
    S()
      .todos.filter((t) => !t.done)
      .map((t) => t.id),
  );
  const doneAt = new Date().toISOString();
  for (const t of picked) {
    if (live(t.id)?.done) continue; // carried along by its parent
    S().updateTodo(t.id, { done: true, doneAt, abandonedAt: undefined });
  }
  const nowDone = (id: string) => {
    const t = live(id);
    return !!t && isCompleted(t) && t.doneAt === doneAt;
  };
  const pickedIds = new Set(picked.map((t) => t.id));
  const along = [...openBefore].filter((id) => !pickedIds.has(id) && nowDone(id)).length;
  const steps: Step[] = picked
    .filter((t) => nowDone(t.id))
    .map((t) => ({
      receipt: {
        kind: "todo",
        action: "complete",
        title: t.title,
        undo: { kind: "todo", id: t.id, op: "patch", patch: { done: false } },
      },
      still: () => nowDone(t.id),
      undo: () => void S().updateTodo(t.id, { done: false, doneAt: undefined, abandonedAt: undefined }),
    }));
  return report(steps.length + " 条标成完成了" + alongText(along) + "。", steps);
}

export function bulkDelete(): number {
  const picked = takePicked();
  const liveBefore = new Set(S().todos.map((t) => t.id));
  for (const t of picked) if (live(t.id)) S().deleteTodo(t.id, { silent: true });
  const pickedIds = new Set(picked.map((t) => t.id));
  const along = [...liveBefore].filter((id) => !pickedIds.has(id) && !live(id) && binned(id)).length;
  const steps: Step[] = picked
    .filter((t) => binned(t.id))
    .map((t) => {
      const stamp = binned(t.id)!.deletedAt;
      return {
        receipt: { kind: "todo", action: "delete", title: t.title, undo: { kind: "todo", id: t.id, op: "restore" } },
        still: () => !!stamp && binned(t.id)?.deletedAt === stamp,
        undo: () => void S().restoreTodo(t.id),
      };
    });
  return report(
    "删了 " + steps.length + " 条" + alongText(along) + " —— 都在垃圾箱里,要彻底删就去那儿清空。",
    steps,
    "trash",
  );
}

export function bulkPostpone(days: number): number {
  const picked = takePicked().filter((t) => !t.done);
  const steps: Step[] = [];
  for (const t of picked) {
    const from = t.dueAt ? dayjs(t.dueAt) : dayjs().startOf("day");
    const shifted = shiftTodoTime(t, from.add(days, "day").toISOString());
    if (!S().updateTodo(t.id, { dueAt: shifted.dueAt, endAt: shifted.endAt })) continue;
    const left = { dueAt: live(t.id)?.dueAt, endAt: live(t.id)?.endAt };
    const back: TodoPatch = { dueAt: t.dueAt };
    if (t.endAt) back.endAt = t.endAt;
    steps.push({
      receipt: {
        kind: "todo",
        action: "update",
        title: t.title,
        undo: { kind: "todo", id: t.id, op: "patch", patch: back },
      },
      still: () => live(t.id)?.dueAt === left.dueAt && live(t.id)?.endAt === left.endAt,
      undo: () => void S().updateTodo(t.id, { dueAt: t.dueAt, endAt: t.endAt }),
    });
  }
  return report("推迟了 " + steps.length + " 条 —— 都往后挪了 " + days + " 天。", steps);
}

export function bulkPriority(priority: Priority): number {
  const picked = takePicked().filter((t) => !t.done);
  const steps: Step[] = [];
  for (const t of picked) {
    if (!S().updateTodo(t.id, { priority })) continue;
    steps.push({
      receipt: {
        kind: "todo",
        action: "update",
        title: t.title,
        undo: { kind: "todo", id: t.id, op: "patch", patch: { priority: t.priority } },
      },
      still: () => live(t.id)?.priority === priority,
      undo: () => void S().updateTodo(t.id, { priority: t.priority }),
    });
  }
  return report(steps.length + " 条优先级改成了" + PRIORITY_TEXT[priority] + "。", steps);
}
