process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../../data/memoryRepo";
import { recordedToasts, setPlannerPorts } from "../ports";
import type { Todo } from "../records";
import { NOT_UNDOABLE } from "../scheduleKit";
import { scheduleSettled, useSchedule } from "../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../testing";
import { useSelection } from "../selection";
import { bulkComplete, bulkDelete, bulkPostpone, bulkPriority, setUiBatchSink, type TodoReceipt } from "./bulk";

const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
const td = (id: string, over: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  priority: "mid",
  done: false,
  activity: [],
  ...over,
});
const S = () => useSchedule.getState();
const get = (id: string) => S().todos.find((t) => t.id === id);
const lastToast = () => recordedToasts[recordedToasts.length - 1];
let batches: [string, TodoReceipt[]][];

async function start(todos: Todo[], picked: string[]) {
  const repo = new MemoryRepo();
  await repo.set("todos", todos);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await S().hydrate();
  await scheduleSettled();
  for (const id of picked) useSelection.getState().toggle(id);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-03-05T10:00:00"));
  freshPlannerPorts();
  freshSchedule();
  useSelection.getState().clear();
  batches = [];
  setUiBatchSink((text, receipts) => batches.push([text, receipts]));
});
afterEach(() => setUiBatchSink(null));

const family = () => [
  td("p1"),
  td("k1", { parentId: "p1" }),
  td("k2", { parentId: "p1" }),
  td("p2"),
  td("p3"),
  td("k3", { parentId: "p3" }),
  td("x"),
];

describe("bulk actions", () => {
  it("completing three picked parents counts their subtasks, toasts with undo and clears the picks", async () => {
    await start(family(), ["p1", "p2", "p3"]);
    expect(bulkComplete()).toBe(3);
    expect(["p1", "k1", "k2", "p2", "p3", "k3", "x"].map((id) => get(id)!.done)).toEqual([
      true,
      true,
      true,
      true,
      true,
      true,
      false,
    ]);
    expect(lastToast()).toMatchObject({ text: "3 条标成完成了,连同 3 个子任务。", actionLabel: "撤销", undo: true });
    expect(batches[0][0]).toBe("3 条标成完成了,连同 3 个子任务。");
    expect(batches[0][1].map((r) => [r.action, r.title, r.undo])).toEqual(
      ["p1", "p2", "p3"].map((id) => ["complete", id, { kind: "todo", id, op: "patch", patch: { done: false } }]),
    );
    expect(useSelection.getState().picked).toEqual([]);
    lastToast().onAction!();
    expect(S().todos.every((t) => !t.done)).toBe(true);
  });

  it("a picked subtask already carried by its picked parent is not completed twice", async () => {
    await start(family(), ["p1", "k1"]);
    expect(bulkComplete()).toBe(2);
    expect(lastToast().text).toBe("2 条标成完成了,连同 1 个子任务。");
  });

  it("deleting three picked rows puts them in the trash and one undo brings all three back", async () => {
    await start(family(), ["p2", "x", "k3"]);
    expect(bulkDelete()).toBe(3);
    expect(
      S()
        .trash.map((t) => t.id)
        .sort(),
    ).toEqual(["k3", "p2", "x"]);
    expect(lastToast()).toMatchObject({ text: "删了 3 条 —— 都在垃圾箱里,要彻底删就去那儿清空。", scope: "trash" });
    expect(batches[0][1].every((r) => r.action === "delete" && r.undo.op === "restore")).toBe(true);
    lastToast().onAction!();
    expect(S().trash).toEqual([]);
    expect(["p2", "x", "k3"].every((id) => get(id))).toBe(true);
  });

  it("deleting a parent takes its subtasks along and says so", async () => {
    await start(family(), ["p1"]);
    bulkDelete();
    expect(lastToast().text).toBe("删了 1 条,连同 2 个子任务 —— 都在垃圾箱里,要彻底删就去那儿清空。");
  });

  it("postponing moves due (or the start of today) and the end by the days; undo restores the old times", async () => {
    const todos = [
      td("a", { dueAt: L("2025-03-05 15:00"), endAt: L("2025-03-05 16:00") }),
      td("b"),
      td("c", { done: true }),
    ];
    await start(todos, ["a", "b", "c"]);
    expect(bulkPostpone(2)).toBe(2);
    expect([get("a")!.dueAt, get("a")!.endAt, get("b")!.dueAt, get("c")!.dueAt]).toEqual([
      L("2025-03-07 15:00"),
      L("2025-03-07 16:00"),
      L("2025-03-07 00:00"),
      undefined,
    ]);
    expect(lastToast().text).toBe("推迟了 2 条 —— 都往后挪了 2 天。");
    expect(batches[0][1].map((r) => r.undo)).toEqual([
      { kind: "todo", id: "a", op: "patch", patch: { dueAt: L("2025-03-05 15:00"), endAt: L("2025-03-05 16:00") } },
      { kind: "todo", id: "b", op: "patch", patch: { dueAt: undefined } },
    ]);
    lastToast().onAction!();
    expect([get("a")!.dueAt, get("a")!.endAt, get("b")!.dueAt]).toEqual([
      L("2025-03-05 15:00"),
      L("2025-03-05 16:00"),
      undefined,
    ]);
  });

  it("priority: the undo skips a row changed since, and refuses when none is left", async () => {
    await start([td("a", { priority: "low" }), td("b")], ["a", "b"]);
    expect(bulkPriority("high")).toBe(2);
    expect(lastToast().text).toBe("2 条优先级改成了高。");
    const toast = lastToast();
    S().updateTodo("b", { priority: "mid" });
    toast.onAction!();
    expect([get("a")!.priority, get("b")!.priority]).toEqual(["low", "mid"]);
    expect(toast.onAction!()).toBe(false);
    expect(lastToast().text).toBe(NOT_UNDOABLE);
  });

  it("nothing picked, or only gone or done rows: no toast, no batch", async () => {
    await start([td("a", { done: true })], []);
    const pickThen = (run: () => number) => {
      useSelection.getState().toggle("a");
      useSelection.getState().toggle("gone");
      return run();
    };
    expect([
      bulkComplete(),
      pickThen(bulkComplete),
      pickThen(() => bulkPostpone(1)),
      pickThen(() => bulkPriority("low")),
    ]).toEqual([0, 0, 0, 0]);
    expect([batches, recordedToasts]).toEqual([[], []]);
    expect(pickThen(bulkDelete)).toBe(1);
    expect(batches).toHaveLength(1);
  });
});
