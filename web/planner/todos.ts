// To-do buckets, one level of subtasks, order, overdue rule, and the patch path.
import { dayjs } from "./dates";
import type { Bucket, Priority, Todo, TodoBucket } from "./records";
import { POMO_ESTIMATE_MAX } from "./records";
import { compareRanks } from "./order";
import { isTodoRecurrence, recurrenceSuccessor, todoSpanMs } from "./todoRecurrence";

export function todoBucketOf(todo: Todo): TodoBucket {
  if (todo.done) return todo.abandonedAt ? "abandoned" : "done";
  if (todo.stage === "doing" || todo.stage === "waiting") return todo.stage;
  return "open";
}

export const BUCKET_LABEL: Record<Bucket, string> = {
  open: "收集箱",
  waiting: "等待中",
  doing: "进行中",
  done: "已完成",
  abandoned: "已放弃",
  trash: "垃圾箱",
};

export function isCompleted(todo: Todo): boolean {
  return todo.done && !todo.abandonedAt;
}
export function isAbandoned(todo: Todo): boolean {
  return todo.done && !!todo.abandonedAt;
}

export type TodoIndex = ReadonlyMap<string, Todo>;

export function indexTodos(todos: readonly Todo[]): Map<string, Todo> {
  return new Map(todos.map((t) => [t.id, t]));
}

export function liveParentOf(todo: Todo, byId: TodoIndex): string | undefined {
  const pid = todo.parentId;
  if (!pid || pid === todo.id) return undefined;
  const parent = byId.get(pid);
  return parent && !parent.parentId ? pid : undefined;
}

export function shownParentOf(todo: Todo, byId: TodoIndex): string | undefined {
  const pid = liveParentOf(todo, byId);
  if (!pid) return undefined;
  return byId.get(pid)!.done && !todo.done ? undefined : pid;
}

export function subtasksShown(todos: readonly Todo[], id: string): Todo[] {
  const byId = indexTodos(todos);
  return todos.filter((t) => shownParentOf(t, byId) === id);
}

export function completionStamp(todo: Todo): string {
  return todo.done ? (todo.doneAt ?? "?") + "|" + (todo.abandonedAt ?? "") : "open";
}

export function followersOf(todos: readonly Todo[], id: string): Todo[] {
  const parent = todos.find((t) => t.id === id);
  if (!parent) return [];
  const stamp = completionStamp(parent);
  if (stamp.startsWith("?")) return [];
  return subtasksShown(todos, id).filter((t) => completionStamp(t) === stamp);
}

export type NestPlan =
  | { kind: "refuse"; reason: "missing" | "self" | "has-children" }
  | { kind: "stay"; root: string }
  | { kind: "nest"; root: string };

export function nestPlan(todos: readonly Todo[], id: string, targetId: string): NestPlan {
  const byId = indexTodos(todos);
  const todo = byId.get(id);
  const target = byId.get(targetId);
  if (!todo || !target) return { kind: "refuse", reason: "missing" };
  const root = liveParentOf(target, byId) ?? targetId;
  if (root === id) return { kind: "refuse", reason: "self" };
  if (liveParentOf(todo, byId) === root) return { kind: "stay", root };
  if (todos.some((t) => t.id !== id && liveParentOf(t, byId) === id)) return { kind: "refuse", reason: "has-children" };
  return { kind: "nest", root };
}

const PRIORITY_RANK: Record<Priority, number> = { high: 0, mid: 1, low: 2 };
function priorityRank(p: unknown): number {
  return PRIORITY_RANK[p as Priority] ?? 1;
}

export function byDue(a: Todo, b: Todo): number {
  const da = a.dueAt ? new Date(a.dueAt).getTime() : NaN;
  const db = b.dueAt ? new Date(b.dueAt).getTime() : NaN;
  const ha = !Number.isNaN(da);
  const hb = !Number.isNaN(db);
  if (!ha && !hb) return priorityRank(a.priority) - priorityRank(b.priority);
  if (!ha) return 1;
  if (!hb) return -1;
  return da - db || priorityRank(a.priority) - priorityRank(b.priority);
}

export function byOrder(a: Todo, b: Todo): number {
  return compareRanks(a, b) ?? byDue(a, b);
}

export function todoHasTime(todo: Todo): boolean {
  return !!todo.dueAt && !todo.allDay;
}

export function isTodoOverdue(todo: Todo, now: number | Date = Date.now()): boolean {
  if (todo.done || !todo.dueAt) return false;
  const t = typeof now === "number" ? now : now.getTime();
  if (!todo.allDay) return new Date(todo.dueAt).getTime() < t;
  const last = todo.endAt ? new Date(todo.endAt).getTime() - 1 : new Date(todo.dueAt).getTime();
  return last < dayjs(t).startOf("day").valueOf();
}

export function todayTodoBatch(todos: readonly Todo[], now: number | Date = Date.now()): Todo[] {
  const end = dayjs(now).endOf("day").valueOf();
  return todos.filter((t) => !t.done && !!t.dueAt && new Date(t.dueAt).getTime() <= end);
}

export function shiftTodoTime(todo: Todo, due: string): { dueAt: string; endAt?: string } {
  const span = todoSpanMs(todo);
  const out: { dueAt: string; endAt?: string } = { dueAt: due };
  if (span > 0) out.endAt = new Date(new Date(due).getTime() + span).toISOString();
  return out;
}

export function normPomoEstimate(value: unknown): number | undefined {
  if (typeof value !== "number" || !Number.isFinite(value)) return undefined;
  const n = Math.round(value);
  return n >= 1 ? Math.min(POMO_ESTIMATE_MAX, n) : undefined;
}

export function pomoEstimateOf(todo: Todo): number | undefined {
  return normPomoEstimate(todo.pomoEstimate);
}

export function stampTrash(entries: readonly Todo[], now: string): { trash: Todo[]; dirty: boolean } {
  let dirty = false;
  const trash = entries.map((t) => {
    if (t.deletedAt) return t;
    dirty = true;
    return { ...t, deletedAt: now };
  });
  return { trash, dirty };
}

/** Merges a patch; a key present with the value undefined removes the field. */
export function mergeRecord<T extends object>(base: T, patch: Partial<T>): T {
  const out = { ...base } as Record<string, unknown>;
  for (const [k, v] of Object.entries(patch)) {
    if (v === undefined) delete out[k];
    else out[k] = v;
  }
  return out as T;
}

/** Deep equality where an absent key equals an undefined one. */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const bb = b as unknown[];
    return a.length === bb.length && a.every((v, i) => deepEqual(v, bb[i]));
  }
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const keys = new Set([...Object.keys(ra), ...Object.keys(rb)]);
  for (const k of keys) if (!deepEqual(ra[k], rb[k])) return false;
  return true;
}

export type TodoPatch = Partial<Todo>;

function normalizePatch(patch: TodoPatch): TodoPatch {
  const p = { ...patch };
  if (p.done === false && !("abandonedAt" in p)) p.abandonedAt = undefined;
  if ("pomoEstimate" in p) p.pomoEstimate = normPomoEstimate(p.pomoEstimate);
  return p;
}

function sameInstant(a: string | undefined, b: string | undefined): boolean {
  if (!a || !b) return !a && !b;
  return new Date(a).getTime() === new Date(b).getTime();
}

export interface TodoLists {
  todos: Todo[];
  trash: Todo[];
}

export function applyTodoPatches(state: TodoLists, list: readonly [string, TodoPatch][]): TodoLists {
  const patches = new Map<string, TodoPatch>();
  for (const [id, p] of list) patches.set(id, { ...(patches.get(id) ?? {}), ...normalizePatch(p) });
  const noted: { before: Todo; after: Todo }[] = [];
  let todos = state.todos.map((t) => {
    const p = patches.get(t.id);
    if (!p) return t;
    let m = mergeRecord(t, p);
    const rec = isTodoRecurrence(m.recurrence);
    if (rec && !("recurrence" in p) && "dueAt" in p && !sameInstant(t.dueAt, m.dueAt)) {
      if (m.dueAt) m = { ...m, recurrence: { ...rec, anchor: m.dueAt, anchorSequence: rec.sequence } };
      else m = mergeRecord(m, { recurrence: undefined });
    }
    if (isCompleted(t) !== isCompleted(m) && (t.recurrence || m.recurrence)) noted.push({ before: t, after: m });
    return m;
  });
  const trash = state.trash.map((t) => {
    const p = patches.get(t.id);
    return p ? { ...mergeRecord(t, p), deletedAt: t.deletedAt } : t;
  });
  const added: Todo[] = [];
  for (const { before, after } of noted) {
    if (isCompleted(after)) {
      const next = recurrenceSuccessor(after);
      const exists = (id: string) => todos.some((t) => t.id === id) || added.some((t) => t.id === id) || trash.some((t) => t.id === id);
      if (next && !exists(next.id)) added.push(next);
    } else {
      const old = recurrenceSuccessor(before);
      if (!old) continue;
      const live = todos.find((t) => t.id === old.id);
      if (live && deepEqual(live, old) && !todos.some((t) => t.parentId === live.id)) {
        todos = todos.filter((t) => t !== live);
      }
    }
  }
  return { todos: [...added, ...todos], trash };
}

export function completionPatch(parent: Todo): TodoPatch {
  return parent.done
    ? { done: true, doneAt: parent.doneAt, abandonedAt: parent.abandonedAt }
    : { done: false, doneAt: undefined, abandonedAt: undefined };
}

export function followerPatches(todos: readonly Todo[], before: Todo, after: Todo): [string, TodoPatch][] {
  if (completionStamp(before) === completionStamp(after)) return [];
  const patch = completionPatch(after);
  return followersOf(todos, before.id).map((f) => [f.id, { ...patch }]);
}

export function bucketPatch(todo: Todo, bucket: TodoBucket, now: string): TodoPatch {
  switch (bucket) {
    case "done":
      return { done: true, stage: undefined, doneAt: isCompleted(todo) && todo.doneAt ? todo.doneAt : now, abandonedAt: undefined };
    case "abandoned":
      return {
        done: true,
        stage: undefined,
        doneAt: isAbandoned(todo) && todo.doneAt ? todo.doneAt : now,
        abandonedAt: todo.abandonedAt ?? now,
      };
    case "doing":
    case "waiting":
      return { done: false, stage: bucket, doneAt: undefined, abandonedAt: undefined };
    default:
      return { done: false, stage: undefined, doneAt: undefined, abandonedAt: undefined };
  }
}
