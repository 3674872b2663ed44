process.env.TZ = "Asia/Shanghai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../../data/memoryRepo";
import { writeQueue } from "../../data/repo";
import { setPlannerPorts } from "../../planner/ports";
import { useSchedule } from "../../planner/scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../../planner/testing";
import { useGoals } from "../../planner/goalsStore";
import { freshGoals } from "../../planner/testing";
import type { ScheduleEvent, Todo } from "../../planner/records";
import type { ToastInput } from "../../ui/toasts";
import { createMemoryStore } from "../memory/memoryStore";
import { createSnapshotCache } from "../memory/snapshots";
import type { UndoDescriptor } from "../tools/results";
import { withUndoExpectation } from "./expect";
import { createUndoExecutor, mergeSubtasks, validDraft } from "./undo";

const S = () => useSchedule.getState();
const td = (id: string, over: Partial<Todo> = {}): Todo => ({ id, title: id, priority: "mid", done: false, activity: [], ...over });
const ev = (id: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id, title: id, startAt: "2026-03-05T01:00:00.000Z", remindBeforeMin: 15, repeat: "none", activity: [], ...over,
});

let toasts: ToastInput[];
let snapshots: ReturnType<typeof createSnapshotCache>;
let memory: ReturnType<typeof createMemoryStore>;
let undo: ReturnType<typeof createUndoExecutor>;
const stores = { schedule: S, goals: () => useGoals.getState(), memory: () => memory.getState() };
const lastToast = () => toasts[toasts.length - 1]?.text;

async function start(seed: { events?: ScheduleEvent[]; todos?: Todo[]; trash?: Todo[] } = {}) {
  const repo = new MemoryRepo();
  for (const [k, v] of Object.entries(seed)) await repo.set(k, v);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await S().hydrate();
  await useGoals.getState().hydrate();
}

/** A receipt as the runner records it: the tool's change already made, then its expectation read. */
function recorded(undoDesc: UndoDescriptor): UndoDescriptor {
  return withUndoExpectation({ kind: "todo", action: "update", undo: undoDesc }, stores).undo!;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00+08:00"));
  freshPlannerPorts();
  freshSchedule();
  freshGoals();
  toasts = [];
  snapshots = createSnapshotCache();
  memory = createMemoryStore({ getRepo: async () => new MemoryRepo(), writeQueue });
  undo = createUndoExecutor({ ...stores, snapshots, toast: (t) => toasts.push(t) });
});

describe("patch undo", () => {
  // The tool changed a to-do from {title 旧, priority low} to {title 新, priority high}.
  const cases: {
    name: string;
    later: Partial<Todo>;
    reverted: "all" | "some" | "none";
    todo: Partial<Todo>;
    toast: string;
  }[] = [
    { name: "untouched since", later: {}, reverted: "all", todo: { title: "旧", priority: "low" }, toast: "已撤销,改回原来的样子" },
    {
      name: "title edited afterwards",
      later: { title: "我自己改的" },
      reverted: "some",
      todo: { title: "我自己改的", priority: "low" },
      toast: "撤销了一部分:优先级改回了原来的样子;标题你后来又改过,没动它",
    },
    {
      name: "every field edited afterwards",
      later: { title: "我自己改的", priority: "mid" },
      reverted: "none",
      todo: { title: "我自己改的", priority: "mid" },
      toast: "没有再动:标题、优先级你后来又改过",
    },
  ];
  it.each(cases)("$name", async ({ later, reverted, todo, toast }) => {
    await start({ todos: [td("t1", { title: "新", priority: "high" })] });
    const d = recorded({ kind: "todo", id: "t1", op: "patch", patch: { title: "旧", priority: "low" } });
    if (Object.keys(later).length) S().updateTodo("t1", later as never);
    const result = undo.runUndoDetailed(d);
    expect(result && result.reverted).toBe(reverted);
    if (reverted !== "all") expect(result).toMatchObject({ because: "edited" });
    if (reverted === "some") expect(result && result.detail).toBe("标题在那之后用户亲手改过,没有改回");
    expect(S().todos[0]).toMatchObject(todo);
    expect(lastToast()).toBe(toast);
  });

  it("runs each descriptor once; a refusal may be tried again", async () => {
    await start({ todos: [td("t1", { title: "新" })] });
    const d = recorded({ kind: "todo", id: "t1", op: "patch", patch: { title: "旧" } });
    expect(undo.runUndoDetailed(d)).toEqual({ reverted: "all" });
    S().updateTodo("t1", { title: "又改了" } as never);
    expect(undo.runUndoDetailed(d)).toBe(false);
    expect(lastToast()).toBe("这一条已经撤销过了");
    expect(S().todos[0].title).toBe("又改了");

    const gone = { kind: "todo", id: "nope", op: "patch", patch: { title: "x" } };
    expect(undo.runUndoDetailed(gone)).toBe(false);
    expect(lastToast()).toBe("那一条已经删掉了 —— 这一步撤不回来");
    expect(undo.runUndoDetailed(gone)).toBe(false);
    expect(lastToast()).toBe("那一条已经删掉了 —— 这一步撤不回来");
  });

  it("reverts the tool's subtask changes and counts the user's own as kept", async () => {
    const before = [{ id: "a", title: "买菜", done: false }, { id: "b", title: "做饭", done: false }];
    // the tool deleted 买菜, ticked 做饭 and added 洗碗
    await start({ todos: [td("t1", { subtasks: [{ id: "b", title: "做饭", done: true }, { id: "c", title: "洗碗", done: false }] })] });
    const d = recorded({ kind: "todo", id: "t1", op: "patch", patch: { subtasks: before } });
    // the user renamed 洗碗 afterwards
    S().updateTodo("t1", { subtasks: [{ id: "b", title: "做饭", done: true }, { id: "c", title: "洗碗和擦桌", done: false }] } as never);
    const result = undo.runUndoDetailed(d);
    expect(result && result.reverted).toBe("some");
    expect(S().todos[0].subtasks).toEqual([before[0], before[1], { id: "c", title: "洗碗和擦桌", done: false }]);
    expect(lastToast()).toBe("撤销了一部分:子任务改回了原来的样子,和 2 个子任务一起;子任务里后来改过的 1 步你后来又改过,没动它");
  });
});

describe("mergeSubtasks", () => {
  const s = (id: string, title = id, done = false) => ({ id, title, done });
  it.each([
    { name: "an addition still as left goes", old: [s("a")], after: [s("a"), s("b")], now: [s("a"), s("b")], list: [s("a")], conflicts: 0 },
    { name: "a deletion comes back at its place", old: [s("a"), s("b")], after: [s("b")], now: [s("b")], list: [s("a"), s("b")], conflicts: 0 },
    { name: "a deletion present again stays single", old: [s("a")], after: [], now: [s("a")], list: [s("a")], conflicts: 0 },
    { name: "a change edited since is kept", old: [s("a")], after: [s("a", "a", true)], now: [s("a", "A", true)], list: [s("a", "A", true)], conflicts: 1 },
  ])("$name", ({ old, after, now, list, conflicts }) => {
    const out = mergeSubtasks(old, after, now);
    expect(out.list).toEqual(list);
    expect(out.conflicts).toBe(conflicts);
  });
});

describe("other undo kinds", () => {
  it("takes back a created event once, and refuses when it is gone", async () => {
    await start({ events: [ev("e1")] });
    expect(undo.runUndoDetailed({ kind: "event", id: "e1", op: "remove" })).toEqual({ reverted: "all" });
    expect(S().events).toEqual([]);
    expect(lastToast()).toBe("已撤销创建");
    expect(undo.runUndoDetailed({ kind: "event", id: "e1", op: "remove" })).toBe(false);
    expect(lastToast()).toBe("那一条已经不在了 —— 没有可撤的");
  });

  it("puts a deleted to-do back from the trash, and not twice", async () => {
    await start({ trash: [{ ...td("t1"), deletedAt: "2026-03-04T01:00:00.000Z" } as Todo] });
    expect(undo.runUndoDetailed({ kind: "todo", id: "t1", op: "restore" })).toEqual({ reverted: "all" });
    expect(S().todos.map((t) => t.id)).toEqual(["t1"]);
    expect(undo.runUndoDetailed({ kind: "todo", id: "t1", op: "restore" })).toBe(false);
    expect(lastToast()).toBe("那一条已经在清单里了,没有重复放回");
  });

  it("brings back a deleted event exactly from the snapshot cache", async () => {
    await start();
    const copy = ev("e1", { title: "复诊", source: { kind: "chat", at: "2026-03-01T00:00:00.000Z" } });
    snapshots.store(copy);
    expect(undo.runUndoDetailed({ kind: "event", id: "e1", op: "recreate", patch: { id: "e1", title: "复诊" } })).toEqual({ reverted: "all" });
    expect(S().events).toEqual([copy]);
    expect(lastToast()).toBe("已撤销,那条日程原样放回来了");
  });

  it.each([
    { name: "a normal turn", origin: {}, source: { kind: "manual" } },
    {
      name: "a private turn",
      origin: { private: true, sessionId: "s9", sessionTitle: "(隐私对话)" },
      source: { kind: "chat", private: true, sessionId: "s9" },
    },
  ])("rebuilds a deleted event without a cached copy, dropping its invalid repeat rule ($name)", async ({ origin, source }) => {
    await start();
    const copy = { id: "e1", title: "看牙", startAt: "2026-03-06T02:00:00.000Z", remindBeforeMin: 15, repeat: "custom", repeatCustom: { every: 0 }, skippedOn: [] };
    expect(undo.runUndoDetailed({ kind: "event", id: "e1", op: "recreate", patch: copy }, origin)).toEqual({ reverted: "all" });
    const back = S().events[0];
    expect(back).toMatchObject({ title: "看牙", startAt: copy.startAt, repeat: "none", source });
    expect(back.repeatCustom).toBeUndefined();
    expect(lastToast()).toBe("已撤销,日程建回来了,但自定义重复、重复规则没能还原");
  });

  it("postpone undo moves back only what is still as postponed", async () => {
    await start({
      todos: [
        td("a", { dueAt: "2026-03-05T13:00:00.000Z" }),
        td("b", { dueAt: "2026-03-05T13:00:00.000Z" }),
      ],
    });
    const d = recorded({
      kind: "postpone",
      id: "all",
      op: "patch",
      patch: { todos: [{ id: "a", dueAt: "2026-03-04T13:00:00.000Z" }, { id: "b", dueAt: "2026-03-04T13:00:00.000Z" }, { id: "c" }], reminders: [] },
    });
    S().updateTodo("b", { dueAt: "2026-03-09T13:00:00.000Z" } as never);
    const result = undo.runUndoDetailed(d);
    expect(result && result.reverted).toBe("some");
    expect(S().todos.map((t) => t.dueAt)).toEqual(["2026-03-04T13:00:00.000Z", "2026-03-09T13:00:00.000Z"]);
    expect(lastToast()).toBe("撤销了一部分:改回了 1 条;1 条你后来改过,没动;1 条已经不在了");
  });

  it.each([
    { name: "the to-do goes back: its put-aside reminders return", edited: false, restored: ["td:a:1"] },
    { name: "the to-do was moved since: they stay aside", edited: true, restored: [] },
  ])("postpone undo of one to-do: $name", async ({ edited, restored }) => {
    await start({ todos: [td("a", { dueAt: "2026-03-05T13:00:00.000Z" })] });
    const back: string[] = [];
    const care = { care: {}, pausedUntil: 0, setCare() {}, pause() {}, resume() {}, restore: (id: string) => (back.push(id), true) };
    const withCare = createUndoExecutor({ ...stores, snapshots, toast: (t) => void toasts.push(t), care: () => care });
    const d = recorded({
      kind: "postpone",
      id: "a",
      op: "patch",
      patch: { todos: [{ id: "a", dueAt: "2026-03-04T13:00:00.000Z" }], reminders: ["td:a:1"] },
    });
    if (edited) S().updateTodo("a", { dueAt: "2026-03-09T13:00:00.000Z" } as never);
    withCare.runUndoDetailed(d);
    expect(back).toEqual(restored);
  });

  it("a combination without a rule says so", async () => {
    await start();
    expect(undo.runUndoDetailed({ kind: "focus", id: "f1", op: "patch", patch: {} })).toBe(false);
    expect(lastToast()).toBe("这条撤不了:没有它的撤销方案");
  });
});

it("validDraft drops what the draft schema refuses and names a missing title", () => {
  expect(validDraft({ title: "", startAt: "bad", location: "家" })).toEqual({
    draft: { kind: "event", title: "恢复的日程", location: "家" },
    dropped: ["startAt"],
  });
});
