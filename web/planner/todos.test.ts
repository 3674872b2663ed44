process.env.TZ = "Asia/Shanghai";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Todo, TodoRecurrence } from "./records";
import {
  applyTodoPatches,
  bucketPatch,
  byOrder,
  followerPatches,
  followersOf,
  isTodoOverdue,
  nestPlan,
  normPomoEstimate,
  shiftTodoTime,
  stampTrash,
  subtasksShown,
  todayTodoBatch,
  todoBucketOf,
} from "./todos";
import { orphanSlotIds, liveSlotsOn } from "./slots";

const iso = (s: string) => new Date(s).toISOString();
const td = (id: string, over: Partial<Todo> = {}): Todo => ({ id, title: id, priority: "mid", done: false, activity: [], ...over });
const rec: TodoRecurrence = {
  every: 1, times: 1, unit: "day", series: "s", sequence: 0, anchorSequence: 0, anchor: iso("2026-03-05T09:00"), zone: "Asia/Shanghai",
};

afterEach(() => vi.useRealTimers());

describe("buckets and order", () => {
  it.each([
    [td("a", { done: true, abandonedAt: "x" }), "abandoned"],
    [td("a", { done: true }), "done"],
    [td("a", { stage: "doing" }), "doing"],
    [td("a", { stage: "waiting" }), "waiting"],
    [td("a"), "open"],
  ])("%j", (t, want) => {
    expect(todoBucketOf(t)).toBe(want);
  });

  it("sorts by rank, then due, then priority", () => {
    const due = iso("2026-03-05T09:00");
    const list = [
      td("low", { dueAt: due, priority: "low" }),
      td("nodue-high", { priority: "high" }),
      td("mid", { dueAt: due }),
      td("high", { dueAt: due, priority: "high" }),
      td("ranked1", { manualRank: 1 }),
      td("ranked0", { manualRank: 0, dueAt: iso("2030-01-01T00:00") }),
      td("nodue-odd", { priority: "urgent" as never }),
      td("nodue-low", { priority: "low" }),
    ];
    expect([...list].sort(byOrder).map((t) => t.id)).toEqual([
      "ranked0", "ranked1", "high", "mid", "low", "nodue-high", "nodue-odd", "nodue-low",
    ]);
  });

  it.each([
    [0, undefined], [-3, undefined], ["2", undefined], [NaN, undefined], [12, 8], [2.6, 3], [0.6, 1],
  ])("normPomoEstimate(%j)", (v, want) => {
    expect(normPomoEstimate(v)).toBe(want);
  });
});

describe("overdue and today's batch", () => {
  it("an all-day to-do due today is overdue only from tomorrow; a timed one a millisecond after", () => {
    const allDay = td("a", { dueAt: iso("2026-03-05T00:00"), allDay: true });
    const timed = td("t", { dueAt: iso("2026-03-05T09:00") });
    expect(isTodoOverdue(allDay, new Date("2026-03-05T23:59:59"))).toBe(false);
    expect(isTodoOverdue(allDay, new Date("2026-03-06T00:00"))).toBe(true);
    const spanning = { ...allDay, endAt: iso("2026-03-07T00:00") };
    expect(isTodoOverdue(spanning, new Date("2026-03-06T12:00"))).toBe(false);
    expect(isTodoOverdue(timed, new Date(timed.dueAt!).getTime())).toBe(false);
    expect(isTodoOverdue(timed, new Date(timed.dueAt!).getTime() + 1)).toBe(true);
    expect(isTodoOverdue({ ...timed, done: true }, new Date("2027-01-01"))).toBe(false);
  });

  it("takes open to-dos due by the end of today", () => {
    const list = [
      td("past", { dueAt: iso("2026-03-01T09:00") }),
      td("tonight", { dueAt: iso("2026-03-05T23:30") }),
      td("tomorrow", { dueAt: iso("2026-03-06T00:00") }),
      td("done", { dueAt: iso("2026-03-01T09:00"), done: true }),
      td("none"),
    ];
    expect(todayTodoBatch(list, new Date("2026-03-05T10:00")).map((t) => t.id)).toEqual(["past", "tonight"]);
  });

  it("shifts keeping a positive span only", () => {
    expect(shiftTodoTime(td("a", { dueAt: iso("2026-03-05T09:00"), endAt: iso("2026-03-05T10:00") }), iso("2026-03-06T08:00"))).toEqual({
      dueAt: iso("2026-03-06T08:00"), endAt: iso("2026-03-06T09:00"),
    });
    expect(shiftTodoTime(td("a", { dueAt: iso("2026-03-05T09:00") }), iso("2026-03-06T08:00"))).toEqual({ dueAt: iso("2026-03-06T08:00") });
  });
});

describe("subtasks", () => {
  const list = [
    td("p"),
    td("c1", { parentId: "p" }),
    td("c2", { parentId: "p", done: true, doneAt: "t" }),
    td("self", { parentId: "self" }),
    td("g", { parentId: "c1" }), // grandchild: parent is itself a subtask
    td("dp", { done: true, doneAt: "T" }),
    td("dc", { parentId: "dp" }),
    td("dc2", { parentId: "dp", done: true, doneAt: "T" }),
  ];

  it("shows one level and hides open children of a done parent", () => {
    expect(subtasksShown(list, "p").map((t) => t.id)).toEqual(["c1", "c2"]);
    expect(subtasksShown(list, "c1")).toEqual([]);
    expect(subtasksShown(list, "dp").map((t) => t.id)).toEqual(["dc2"]);
  });

  it("followers share the parent's completion stamp", () => {
    expect(followersOf(list, "p").map((t) => t.id)).toEqual(["c1"]);
    expect(followersOf(list, "dp").map((t) => t.id)).toEqual(["dc2"]);
    expect(followersOf([td("q", { done: true }), td("k", { parentId: "q", done: true })], "q")).toEqual([]);
    const after = { ...list[0], done: true, doneAt: "N" };
    expect(followerPatches(list, list[0], after)).toEqual([["c1", { done: true, doneAt: "N", abandonedAt: undefined }]]);
  });

  it.each([
    ["missing", "p", "nope", { kind: "refuse", reason: "missing" }],
    ["self", "p", "c1", { kind: "refuse", reason: "self" }],
    ["stay", "c1", "p", { kind: "stay", root: "p" }],
    ["has-children", "p", "dp", { kind: "refuse", reason: "has-children" }],
    ["under a subtask nests under that subtask's parent", "self", "c2", { kind: "nest", root: "p" }],
  ])("nestPlan: %s", (_n, id, target, want) => {
    expect(nestPlan(list, id, target)).toEqual(want);
  });
});

describe("applyTodoPatches", () => {
  const done = (_t: Todo) => ({ done: true, doneAt: iso("2026-03-05T10:00"), abandonedAt: undefined }) as Partial<Todo>;
  const base = td("r", { dueAt: iso("2026-03-05T09:00"), recurrence: rec });

  it("adds the successor at the front on completion, and removes it on reopen while untouched", () => {
    const s1 = applyTodoPatches({ todos: [td("x"), base], trash: [] }, [["r", done(base)]]);
    expect(s1.todos.map((t) => t.id)).toEqual(["repeat:s:1", "x", "r"]);
    expect(s1.todos[0].dueAt).toBe(iso("2026-03-06T09:00"));
    const s2 = applyTodoPatches(s1, [["r", { done: false, doneAt: undefined }]]);
    expect(s2.todos.map((t) => t.id)).toEqual(["x", "r"]);
    expect(s2.todos[1].abandonedAt).toBeUndefined();
  });

  it("keeps an edited successor on reopen, and one that has children", () => {
    const s1 = applyTodoPatches({ todos: [base], trash: [] }, [["r", done(base)]]);
    const edited = applyTodoPatches(s1, [["repeat:s:1", { title: "改过" }]]);
    expect(applyTodoPatches(edited, [["r", { done: false }]]).todos.map((t) => t.id)).toEqual(["repeat:s:1", "r"]);
    const parented = { ...s1, todos: [...s1.todos, td("kid", { parentId: "repeat:s:1" })] };
    expect(applyTodoPatches(parented, [["r", { done: false }]]).todos.map((t) => t.id)).toContain("repeat:s:1");
  });

  it("adds no second successor when its id sits in the trash", () => {
    const s = applyTodoPatches({ todos: [base], trash: [td("repeat:s:1", { deletedAt: "d" })] }, [["r", done(base)]]);
    expect(s.todos.map((t) => t.id)).toEqual(["r"]);
  });

  it("re-anchors on a moved due and drops the recurrence when the due is cleared", () => {
    const moved = applyTodoPatches({ todos: [{ ...base, recurrence: { ...rec, sequence: 3, anchorSequence: 1 } }], trash: [] }, [
      ["r", { dueAt: iso("2026-03-08T07:00") }],
    ]);
    expect(moved.todos[0].recurrence).toMatchObject({ anchor: iso("2026-03-08T07:00"), anchorSequence: 3, sequence: 3 });
    const same = applyTodoPatches({ todos: [base], trash: [] }, [["r", { dueAt: "2026-03-05T01:00:00Z" }]]);
    expect(same.todos[0].recurrence).toBe(rec);
    const cleared = applyTodoPatches({ todos: [base], trash: [] }, [["r", { dueAt: undefined }]]);
    expect("recurrence" in cleared.todos[0]).toBe(false);
  });

  it("patches trash entries without successors and keeps deletedAt", () => {
    const s = applyTodoPatches({ todos: [], trash: [{ ...base, deletedAt: "D" }] }, [["r", { ...done(base), deletedAt: undefined, pomoEstimate: 20 }]]);
    expect(s.todos).toEqual([]);
    expect(s.trash[0]).toMatchObject({ done: true, deletedAt: "D", pomoEstimate: 8 });
  });
});

describe("bucketPatch", () => {
  const now = "NOW";
  it.each([
    ["done keeps a completion stamp", td("a", { done: true, doneAt: "old" }), "done", { done: true, stage: undefined, doneAt: "old", abandonedAt: undefined }],
    ["done from abandoned stamps now", td("a", { done: true, doneAt: "old", abandonedAt: "ab" }), "done", { done: true, stage: undefined, doneAt: now, abandonedAt: undefined }],
    ["abandoned keeps its stamps", td("a", { done: true, doneAt: "old", abandonedAt: "ab" }), "abandoned", { done: true, stage: undefined, doneAt: "old", abandonedAt: "ab" }],
    ["abandoned from open", td("a", { stage: "doing" }), "abandoned", { done: true, stage: undefined, doneAt: now, abandonedAt: now }],
    ["doing", td("a", { done: true, doneAt: "x" }), "doing", { done: false, stage: "doing", doneAt: undefined, abandonedAt: undefined }],
    ["open", td("a", { stage: "waiting" }), "open", { done: false, stage: undefined, doneAt: undefined, abandonedAt: undefined }],
  ] as const)("%s", (_n, t, bucket, want) => {
    expect(bucketPatch(t, bucket, now)).toEqual(want);
  });
});

describe("trash stamps and slots", () => {
  it("stamps only entries without deletedAt", () => {
    expect(stampTrash([td("a", { deletedAt: "x" })], "N")).toEqual({ trash: [td("a", { deletedAt: "x" })], dirty: false });
    expect(stampTrash([td("a")], "N")).toEqual({ trash: [td("a", { deletedAt: "N" })], dirty: true });
  });

  it("finds orphan slots only once hydrated", () => {
    const slots = [
      { id: "s1", todoId: "a", startAt: iso("2026-03-05T10:00"), endAt: iso("2026-03-05T11:00"), by: "manual" as const },
      { id: "s2", todoId: "gone", startAt: iso("2026-03-05T08:00"), endAt: iso("2026-03-05T09:00"), by: "agent" as const },
      { id: "s3", todoId: "t", startAt: iso("2026-03-05T08:00"), endAt: iso("2026-03-05T09:00"), by: "agent" as const },
    ];
    const state = { slots, todos: [td("a")], trash: [td("t")], hydrated: false };
    expect(orphanSlotIds(state).ids).toEqual([]);
    expect(orphanSlotIds(state).reason).toContain("日程还没读完");
    expect(orphanSlotIds({ ...state, hydrated: true })).toEqual({ ids: ["s2"] });
    expect(liveSlotsOn(state, "2026-03-05").map((s) => s.slot.id)).toEqual(["s1"]);
  });
});
