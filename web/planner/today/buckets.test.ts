import { describe, expect, it } from "vitest";
import type { Todo } from "../records";
import { byOrder } from "../todos";
import {
  arrowMode,
  arrowTarget,
  buildList,
  sortByOrder,
  sortByTime,
  emptyText,
  parseCollapsed,
  progressOf,
  shownBuckets,
  visibleOrder,
  type ListInput,
} from "./buckets";

const T = (id: string, extra: Partial<Todo> = {}): Todo => ({ id, title: id, priority: "mid", done: false, ...extra });
const input = (todos: Todo[], more: Partial<ListInput> = {}): ListInput => ({
  todos,
  trash: [],
  filter: "all",
  tag: null,
  sort: "hand",
  ...more,
});
const ids = (l: ReturnType<typeof buildList>) =>
  Object.fromEntries(l.groups.map((g) => [g.key, g.rows.map((r) => (r.parentId ? r.parentId + ">" : "") + r.todo.id)]));

describe("buildList", () => {
  const todos = [
    T("a", { manualRank: 2 }),
    T("b", { manualRank: 1 }),
    T("c", { parentId: "a", manualRank: 5 }),
    T("d", { parentId: "a", manualRank: 4 }),
    T("w", { stage: "waiting" }),
    T("g", { stage: "doing", parentId: "a" }),
    T("x", { done: true, doneAt: "2025-03-01T00:00:00Z" }),
    T("y", { done: true, parentId: "x" }),
    T("z", { parentId: "x" }),
    T("q", { done: true, abandonedAt: "2025-03-01T00:00:00Z" }),
  ];

  it("sorts by hand order and lists subtasks right after their parent, wherever that is", () => {
    const l = buildList(input(todos, { trash: [T("t2", { deletedAt: "x" }), T("t1", { deletedAt: "x" })] }));
    expect(ids(l)).toEqual({
      open: ["b", "a", "a>d", "a>c", "a>g", "z"],
      waiting: ["w"],
      doing: [],
      done: ["x", "x>y"],
      abandoned: ["q"],
      trash: ["t2", "t1"],
    });
    expect(l.counts).toEqual({ open: 5, waiting: 1, doing: 1, done: 2, abandoned: 1, trash: 2 });
    expect(l.headers).toBe(true);
  });

  it("an open subtask of a done parent stands on its own in its own bucket", () => {
    const l = buildList(input(todos, { filter: "open" }));
    expect(ids(l).open).toContain("z");
    expect(l.groups.map((g) => g.key)).toEqual(["open"]);
    expect(l.headers).toBe(false);
  });

  it("sorts by time: due first ascending, no due last, ties by hand order; subtasks stay grouped", () => {
    const list = [
      T("n1", { manualRank: 0 }),
      T("late", { dueAt: "2025-03-07T00:00:00Z" }),
      T("soon", { dueAt: "2025-03-06T00:00:00Z", manualRank: 3 }),
      T("soon2", { dueAt: "2025-03-06T00:00:00Z", manualRank: 1 }),
      T("kid", { parentId: "late" }),
    ];
    expect(ids(buildList(input(list, { filter: "open", sort: "time" }))).open).toEqual([
      "soon2",
      "soon",
      "late",
      "late>kid",
      "n1",
    ]);
  });

  it("a tag filter keeps only tagged rows, ungrouped, and never shows done, abandoned or trash", () => {
    const list = [
      T("a", { tags: ["家"] }),
      T("b", { tags: ["家"], parentId: "a" }),
      T("c"),
      T("d", { tags: ["家"], done: true }),
    ];
    const l = buildList(input(list, { tag: "家" }));
    expect(ids(l)).toEqual({ open: ["a", "b"], waiting: [], doing: [] });
    expect(l.headers).toBe(false);
    expect(l.counts.done).toBe(1);
    expect(shownBuckets("done", "家")).toEqual([]);
  });

  it("visible order skips collapsed buckets unless a drag hovers them; bare buckets ignore collapse", () => {
    const l = buildList(input(todos));
    const collapsed = parseCollapsed(null);
    expect(visibleOrder(l, collapsed)).toEqual(["b", "a", "d", "c", "g", "z", "w"]);
    expect(visibleOrder(l, collapsed, "done")).toEqual(["b", "a", "d", "c", "g", "z", "w", "x", "y"]);
    expect(visibleOrder(buildList(input(todos, { filter: "done" })), collapsed)).toEqual(["x", "y"]);
  });

  it("progress counts the done bucket against all live to-dos", () => {
    expect(progressOf(buildList(input(todos)), todos.length)).toEqual({ done: 2, total: 10, percent: 20 });
    expect(progressOf(buildList(input([])), 0)).toEqual({ done: 0, total: 0, percent: 0 });
  });
});

describe("keyed sorts", () => {
  // Ranks, dues (some equal, some unreadable), priorities and none of them, in a scrambled order.
  const list = Array.from({ length: 60 }, (_, i) =>
    T("s" + i, {
      ...(i % 4 === 0 ? { manualRank: (i * 7) % 5 } : {}),
      ...(i % 3 === 0
        ? { dueAt: "2025-03-0" + ((i % 5) + 1) + "T08:00:00Z" }
        : i % 10 === 1
          ? { dueAt: "not a time" }
          : {}),
      priority: (["high", "mid", "low", "odd" as never] as const)[i % 4],
    }),
  );
  const due = (t: Todo) => (t.dueAt ? new Date(t.dueAt).getTime() : NaN);
  const byTime = (a: Todo, b: Todo) => {
    const [da, db] = [due(a), due(b)];
    if (!Number.isNaN(da) && !Number.isNaN(db) && da !== db) return da - db;
    if (Number.isNaN(da) !== Number.isNaN(db)) return Number.isNaN(da) ? 1 : -1;
    return byOrder(a, b);
  };
  it("order the same as the comparators", () => {
    expect(sortByOrder(list).map((t) => t.id)).toEqual([...list].sort(byOrder).map((t) => t.id));
    expect(sortByTime(list).map((t) => t.id)).toEqual([...list].sort(byTime).map((t) => t.id));
  });
});

describe("stored collapse and empty texts", () => {
  it.each([
    [null, { done: true, abandoned: true, trash: true }],
    ["{broken", { done: true, abandoned: true, trash: true }],
    ["[1]", { done: true, abandoned: true, trash: true }],
    ['{"open":true,"trash":false,"junk":true}', { open: true }],
  ])("%j", (raw, want) => {
    expect(parseCollapsed(raw)).toEqual(want);
  });
  it.each([
    ["open", "工作", "「工作」下面没有还没做的事。"],
    ["trash", null, "垃圾箱是空的。"],
    ["done", null, "还没有完成的待办。"],
    ["abandoned", null, "还没有放弃的待办。"],
    ["waiting", null, "这里还没有待办，记一条吧。"],
  ] as const)("%s %s", (filter, tag, want) => {
    expect(emptyText(filter, tag)).toBe(want);
  });
});

describe("arrow keys over the visible order", () => {
  const order = ["a", "b", "c"];
  it.each([
    [null, "ArrowDown", "a"],
    [null, "ArrowUp", "a"],
    ["gone", "ArrowUp", "a"],
    ["a", "ArrowDown", "b"],
    ["c", "ArrowDown", "c"],
    ["a", "ArrowUp", "a"],
    ["c", "ArrowUp", "b"],
  ] as const)("from %s, %s -> %s", (cursor, key, want) => {
    expect(arrowTarget(order, cursor, key)).toBe(want);
  });
  it("nothing to move over, and the modifier modes", () => {
    expect(arrowTarget([], "a", "ArrowDown")).toBeNull();
    expect(arrowMode({ shiftKey: true, ctrlKey: true, metaKey: false })).toBe("range");
    expect(arrowMode({ shiftKey: false, ctrlKey: false, metaKey: true })).toBe("cursor");
    expect(arrowMode({ shiftKey: false, ctrlKey: false, metaKey: false })).toBe("plain");
  });
});
