// The to-do list's buckets: building, filtering, sorting, subtask grouping and the visible order.
import { hasTag } from "../dates";
import type { Bucket, Todo } from "../records";
import { BUCKET_LABEL, indexTodos, shownParentOf, todoBucketOf } from "../todos";

export const BUCKETS: readonly Bucket[] = ["open", "waiting", "doing", "done", "abandoned", "trash"];
export const ARCHIVE_BUCKETS: readonly Bucket[] = ["done", "abandoned", "trash"];
export type BucketFilter = Bucket | "all";
export type SortMode = "hand" | "time";

export const COLLAPSED_KEY = "nysk:todoCollapsed";
export type Collapsed = Partial<Record<Bucket, boolean>>;
export const COLLAPSED_DEFAULT: Collapsed = { done: true, abandoned: true, trash: true };

export interface ListRow {
  todo: Todo;
  /** The shown parent when the row is listed under it. */
  parentId?: string;
}

export interface BucketGroup {
  key: Bucket;
  label: string;
  rows: ListRow[];
}

export interface ListInput {
  todos: readonly Todo[];
  trash: readonly Todo[];
  filter: BucketFilter;
  tag: string | null;
  sort: SortMode;
}

export interface BuiltList {
  counts: Record<Bucket, number>;
  groups: BucketGroup[];
  /** Every bucket has a header and may be collapsed (all buckets, no tag filter). */
  headers: boolean;
}

const dueMs = (t: Todo) => (t.dueAt ? new Date(t.dueAt).getTime() : NaN);
const PRIORITY_RANK: Record<string, number> = { high: 0, mid: 1, low: 2 };

interface OrderKey {
  todo: Todo;
  rank: number | null;
  due: number;
  priority: number;
}

function compareKeys(a: OrderKey, b: OrderKey): number {
  if (a.rank !== null && b.rank !== null) return a.rank - b.rank;
  if (a.rank !== null) return -1;
  if (b.rank !== null) return 1;
  const ha = !Number.isNaN(a.due);
  const hb = !Number.isNaN(b.due);
  if (ha && hb && a.due !== b.due) return a.due - b.due;
  if (ha !== hb) return ha ? -1 : 1;
  return a.priority - b.priority;
}

/** The same order as sorting with `byOrder`, with each to-do's keys read once. */
export function sortByOrder(list: readonly Todo[]): Todo[] {
  const keys: OrderKey[] = list.map((todo) => ({
    todo,
    rank: Number.isFinite(todo.manualRank) ? todo.manualRank! : null,
    due: dueMs(todo),
    priority: PRIORITY_RANK[todo.priority as string] ?? 1,
  }));
  return keys.sort(compareKeys).map((k) => k.todo);
}

/** By due time ascending (no due last), ties in `byOrder`, with each to-do's keys read once. */
export function sortByTime(list: readonly Todo[]): Todo[] {
  const ordered = sortByOrder(list);
  const place = new Map(ordered.map((t, i) => [t, i]));
  const keys = ordered.map((todo) => ({ todo, due: dueMs(todo), at: place.get(todo)! }));
  return keys
    .sort((a, b) => {
      const ha = !Number.isNaN(a.due);
      const hb = !Number.isNaN(b.due);
      if (ha && hb && a.due !== b.due) return a.due - b.due;
      if (ha !== hb) return ha ? -1 : 1;
      return a.at - b.at;
    })
    .map((k) => k.todo);
}

export function shownBuckets(filter: BucketFilter, tag: string | null): Bucket[] {
  const list = filter === "all" ? [...BUCKETS] : [filter];
  return tag ? list.filter((b) => !ARCHIVE_BUCKETS.includes(b)) : list;
}

export function buildList({ todos, trash, filter, tag, sort }: ListInput): BuiltList {
  const raw: Record<Bucket, Todo[]> = { open: [], waiting: [], doing: [], done: [], abandoned: [], trash: [...trash] };
  for (const t of todos) raw[todoBucketOf(t)].push(t);
  for (const b of BUCKETS) if (b !== "trash") raw[b] = sortByOrder(raw[b]);
  const counts = Object.fromEntries(BUCKETS.map((b) => [b, raw[b].length])) as Record<Bucket, number>;
  const shown = shownBuckets(filter, tag);
  const headers = filter === "all" && !tag;

  if (tag) {
    const groups = shown.map((key) => {
      let list = raw[key].filter((t) => hasTag(t.tags, tag));
      if (sort === "time") list = sortByTime(list);
      return { key, label: BUCKET_LABEL[key], rows: list.map((todo) => ({ todo })) };
    });
    return { counts, groups, headers };
  }

  // One level of subtasks: a to-do with a shown parent follows its parent, wherever that is.
  const byId = indexTodos(todos);
  const children = new Map<string, Todo[]>();
  const shownParent = new Map<string, string>();
  for (const t of todos) {
    const pid = shownParentOf(t, byId);
    if (!pid) continue;
    shownParent.set(t.id, pid);
    const list = children.get(pid);
    if (list) list.push(t);
    else children.set(pid, [t]);
  }
  for (const [pid, list] of children) children.set(pid, sortByOrder(list));
  const groups = shown.map((key) => {
    if (key === "trash") return { key, label: BUCKET_LABEL[key], rows: raw.trash.map((todo) => ({ todo })) };
    let top = raw[key].filter((t) => !shownParent.has(t.id));
    if (sort === "time") top = sortByTime(top);
    const rows: ListRow[] = [];
    for (const todo of top) {
      rows.push({ todo });
      for (const child of children.get(todo.id) ?? []) rows.push({ todo: child, parentId: todo.id });
    }
    return { key, label: BUCKET_LABEL[key], rows };
  });
  return { counts, groups, headers };
}

/** Ids in visible order; collapsed buckets are skipped unless a drag hovers them. */
export function visibleOrder(list: BuiltList, collapsed: Collapsed, hovered: Bucket | null = null): string[] {
  const out: string[] = [];
  for (const g of list.groups) {
    if (list.headers && collapsed[g.key] && g.key !== hovered) continue;
    for (const r of g.rows) out.push(r.todo.id);
  }
  return out;
}

export function parseCollapsed(raw: string | null): Collapsed {
  if (raw == null) return { ...COLLAPSED_DEFAULT };
  try {
    const v = JSON.parse(raw) as unknown;
    if (!v || typeof v !== "object" || Array.isArray(v)) return { ...COLLAPSED_DEFAULT };
    const out: Collapsed = {};
    for (const b of BUCKETS) if ((v as Record<string, unknown>)[b] === true) out[b] = true;
    return out;
  } catch {
    return { ...COLLAPSED_DEFAULT };
  }
}

export function emptyText(filter: BucketFilter, tag: string | null): string {
  if (tag) return "「" + tag + "」下面没有还没做的事。";
  if (filter === "trash") return "垃圾箱是空的。";
  if (filter === "done") return "还没有完成的待办。";
  if (filter === "abandoned") return "还没有放弃的待办。";
  return "这里还没有待办，记一条吧。";
}

/** The done count, the live total and the bar's percent. */
export function progressOf(list: BuiltList, liveTotal: number): { done: number; total: number; percent: number } {
  const done = list.counts.done;
  return { done, total: liveTotal, percent: liveTotal > 0 ? Math.round((done / liveTotal) * 100) : 0 };
}

export type ArrowMode = "plain" | "range" | "cursor";

/** Where an arrow key moves the cursor over the visible order; from nothing both keys go to the first row. */
export function arrowTarget(
  order: readonly string[],
  cursor: string | null,
  key: "ArrowDown" | "ArrowUp",
): string | null {
  if (order.length === 0) return null;
  const at = cursor ? order.indexOf(cursor) : -1;
  if (at < 0) return order[0];
  const next = key === "ArrowDown" ? Math.min(order.length - 1, at + 1) : Math.max(0, at - 1);
  return order[next];
}

export function arrowMode(e: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }): ArrowMode {
  if (e.shiftKey) return "range";
  if (e.ctrlKey || e.metaKey) return "cursor";
  return "plain";
}
