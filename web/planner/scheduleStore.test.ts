process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../data/memoryRepo";
import { writeQueue } from "../data/repo";
import { freshPlannerPorts } from "./testing";
import { recordedToasts, setPlannerPorts, writeDocuments, type KvRepo } from "./ports";
import { createPlannerRegistries } from "./registries";
import { createScheduleStore, useSchedule, type ScheduleStore } from "./scheduleStore";
import { NOT_UNDOABLE } from "./scheduleKit";
import { useSelection } from "./selection";
import type { ScheduleEvent, Todo, TodoRecurrence } from "./records";

const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
let store: ScheduleStore;
const S = () => store.getState();
const scheduleSettled = () => S().settled();
const lastToast = () => recordedToasts[recordedToasts.length - 1];
const undoLast = () => lastToast().onAction!();
let repo: MemoryRepo;

async function start(seed: Record<string, unknown> = {}, r = new MemoryRepo()) {
  repo = r;
  for (const [k, v] of Object.entries(seed)) await repo.set(k, v);
  repo.log.length = 0;
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await S().hydrate();
  await scheduleSettled();
}

async function stored() {
  await scheduleSettled();
  return { events: await repo.get("events"), todos: await repo.get("todos"), trash: await repo.get("trash"), slots: await repo.get("slots") };
}

const td = (id: string, over: Partial<Todo> = {}): Todo => ({ id, title: id, priority: "mid", done: false, activity: [], ...over });
const ev = (id: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id, title: id, startAt: L("2026-03-02 09:00"), remindBeforeMin: 15, repeat: "none", activity: [], ...over,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00"));
  freshPlannerPorts();
  store = createScheduleStore(undefined, createPlannerRegistries());
  useSelection.getState().clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("loading and writing", () => {
  it("a first start writes four empty documents at once, in order", async () => {
    await start();
    expect(S().hydrated).toBe(true);
    expect(repo.log.map(([k, v]) => [k, v])).toEqual([["events", "[]"], ["todos", "[]"], ["trash", "[]"], ["slots", "[]"]]);
  });

  it("fills defaults, stamps trash entries and writes back only when stamped", async () => {
    const legacy = { id: "i1", title: "x", startAt: L("2026-03-02 09:00"), activity: [] };
    await start({ events: [legacy], todos: [], trash: [td("i2")], slots: [] });
    expect(S().events[0]).toMatchObject({ remindBeforeMin: 15, repeat: "none" });
    expect((await stored()).trash).toEqual([{ ...td("i2"), deletedAt: new Date().toISOString() }]);
    const again = new MemoryRepo();
    store = createScheduleStore(undefined, createPlannerRegistries());
    await start({ events: [], todos: [], trash: [], slots: [] }, again);
    expect(again.log).toEqual([]);
  });

  it("a restart hydrates the same state", async () => {
    await start();
    const id = S().addDraft({ kind: "todo", title: "买菜", dueAt: L("2026-03-05 09:00") });
    S().addDraft({ kind: "event", title: "会", startAt: L("2026-03-05 15:00"), repeat: "weekly" });
    S().addSlot(id, L("2026-03-05 10:00"), L("2026-03-05 11:00"));
    S().deleteTodo(S().addDraft({ kind: "todo", title: "丢" }));
    await scheduleSettled();
    const before = { events: S().events, todos: S().todos, trash: S().trash, slots: S().slots };
    store = createScheduleStore(undefined, createPlannerRegistries());
    await start({}, repo);
    expect({ events: S().events, todos: S().todos, trash: S().trash, slots: S().slots }).toEqual(before);
    expect(repo.log).toEqual([]);
  });

  it("refuses to write before hydration and from other windows", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    repo = new MemoryRepo();
    setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
    S().addDraft({ kind: "todo", title: "早了" });
    await scheduleSettled();
    expect(warn).toHaveBeenCalledWith("[schedule] 还没读完就想写,已拦下——这次写会覆盖掉磁盘上的真数据");
    expect(repo.log).toEqual([]);

    store = createScheduleStore(undefined, createPlannerRegistries());
    setPlannerPorts({ windowKind: () => "mini" });
    await S().hydrate();
    S().addDraft({ kind: "todo", title: "迷你" });
    await scheduleSettled();
    expect(S().todos).toHaveLength(1);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("[schedule] 这扇窗不是数据的所有者"));
    expect(repo.log).toEqual([]);
  });

  it("a failed read leaves the store read-only with a notice", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const broken: KvRepo = { ...new MemoryRepo(), get: async () => { throw new Error("locked"); } } as unknown as KvRepo;
    setPlannerPorts({ getRepo: async () => broken });
    await S().hydrate();
    expect(S().hydrated).toBe(false);
    expect(lastToast()).toMatchObject({ text: "读取本地数据失败,这次不会保存改动,请重启看看", icon: "bell", ttl: 60000 });
  });

  it("writes the four documents all or nothing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await start();
    repo.log.length = 0;
    repo.failNextWrite((k) => k === "slots");
    S().addDraft({ kind: "todo", title: "一" });
    await scheduleSettled();
    expect(repo.log).toEqual([]);
    expect(await repo.get("todos")).toEqual([]);
    S().addDraft({ kind: "todo", title: "二" });
    expect(((await stored()).todos as Todo[]).map((t) => t.title)).toEqual(["二", "一"]);
  });

  it("puts back earlier keys when a repository without multi-key writes fails midway", async () => {
    const plain = new MemoryRepo();
    await plain.set("a", 1);
    const limited: Parameters<typeof writeDocuments>[0] = {
      get: (k) => plain.get(k),
      set: async (k, v) => { if (k === "c") throw new Error("full"); await plain.set(k, v); },
      keys: () => plain.keys(),
      clear: () => plain.clear(),
    };
    await expect(writeDocuments(limited, [["a", 2], ["b", 3], ["c", 4]])).rejects.toThrow("full");
    expect([await plain.get("a"), await plain.get("b"), await plain.get("c")]).toEqual([1, null, null]);
  });

  it("new ids start past the highest stored id", async () => {
    const high = "i" + ((Date.now() % 100_000) + 500);
    await start({ events: [ev(high)], todos: [td("i3", { subtasks: [{ id: "i" + ((Date.now() % 100_000) + 900), title: "s", done: false }] })], trash: [], slots: [] });
    const id = S().addDraft({ kind: "todo", title: "新" });
    expect(Number(id.slice(1))).toBe((Date.now() % 100_000) + 901);
  });
});

describe("creation", () => {
  it("writes new to-dos and events with their fields in order", async () => {
    await start();
    const src = { kind: "chat" as const, at: L("2026-03-04 10:00"), sessionId: "s1" };
    const tid = S().addDraft({ kind: "todo", title: "报销", dueAt: L("2026-03-06 15:00"), allDay: true, endAt: L("2026-03-08 00:00"), goalId: "g1" }, src, { tags: ["工作"], stage: "doing" });
    const t = S().todos.find((x) => x.id === tid)!;
    expect(Object.keys(t)).toEqual(["id", "title", "dueAt", "priority", "done", "source", "activity", "goalId", "allDay", "endAt", "stage", "tags"]);
    expect(t).toMatchObject({ dueAt: L("2026-03-06 00:00"), priority: "mid", activity: [{ at: src.at, text: "由对话创建" }] });
    const eid = S().addDraft({ kind: "event", title: "会", allDay: true, startAt: L("2026-03-06 15:00"), url: "https://x" }, { kind: "mini", at: src.at });
    const e = S().events.find((x) => x.id === eid)!;
    expect(Object.keys(e)).toEqual(["id", "title", "startAt", "remindBeforeMin", "allDay", "repeat", "url", "source", "activity"]);
    expect(e).toMatchObject({ startAt: L("2026-03-06 00:00"), remindBeforeMin: 15, repeat: "none", activity: [{ text: "由迷你条创建" }] });
    const pid = S().addDraft({ kind: "event", title: "晚" });
    const plain = S().events.find((x) => x.id === pid)!;
    expect(plain.startAt).toBe(L("2026-03-04 20:00"));
    expect(plain.activity[0].text).toBe("创建");
  });

  it("creates a child to-do and undoes it only while untouched", async () => {
    await start();
    const p = S().addDraft({ kind: "todo", title: "搬家" }, undefined, { tags: ["家"], stage: "waiting" });
    const c = S().createChildTodo(p, "  打包 ")!;
    expect(S().todos.find((t) => t.id === c)).toMatchObject({ parentId: p, stage: "waiting", tags: ["家"], source: { kind: "manual" } });
    expect(lastToast().text).toBe("已在「搬家」下新建「打包」");
    const undo = lastToast().onAction!;
    S().updateTodo(c, { title: "打包行李" });
    expect(undo()).toBe(false);
    expect(lastToast().text).toBe(NOT_UNDOABLE);
    expect(S().todos.some((t) => t.id === c)).toBe(true);
    expect(S().createChildTodo(c, "孙")).toBeUndefined();
  });
});

describe("to-dos", () => {
  const rec: TodoRecurrence = { every: 1, times: 1, unit: "day", series: "s", sequence: 0, anchorSequence: 0, anchor: L("2026-03-04 09:00"), zone: "Asia/Shanghai" };

  it("completing a recurring to-do adds its successor; undo reopens and removes it", async () => {
    await start({ todos: [td("r", { title: "浇花", dueAt: L("2026-03-04 09:00"), recurrence: rec })], events: [] });
    S().toggleTodo("r");
    expect(S().todos.map((t) => t.id)).toEqual(["repeat:s:1", "r"]);
    expect(lastToast().text).toBe("已完成「浇花」，下一项在3月5日");
    expect(undoLast()).toBe(true);
    expect(S().todos.map((t) => [t.id, t.done])).toEqual([["r", false]]);
    expect(((await stored()).todos as Todo[]).map((t) => t.id)).toEqual(["r"]);
  });

  it("an undo after an intervening edit changes nothing", async () => {
    await start({ todos: [td("a", { title: "写周报" })], events: [] });
    S().toggleTodo("a");
    const undo = lastToast().onAction!;
    S().toggleTodo("a");
    vi.setSystemTime(new Date("2026-03-04T10:01:00"));
    S().toggleTodo("a");
    expect(undo()).toBe(false);
    expect(lastToast().text).toBe("这条已经不在可撤销的状态了");
    expect(S().todos[0].done).toBe(true);
  });

  it("completion carries followers and says so", async () => {
    await start({ todos: [td("p", { title: "旅行" }), td("c1", { parentId: "p" }), td("c2", { parentId: "p" })], events: [] });
    S().toggleTodo("p");
    expect(S().todos.every((t) => t.done && t.doneAt === S().todos[0].doneAt)).toBe(true);
    expect(lastToast().text).toBe("已完成「旅行」和 2 个子任务");
  });

  it("deleting moves the shown subtasks along; restoring leaves a separately deleted one", async () => {
    await start({ todos: [td("p", { title: "项目" }), td("c1", { parentId: "p" }), td("c2", { parentId: "p" }), td("c3", { parentId: "p" })], events: [] });
    S().deleteTodo("c3");
    vi.setSystemTime(new Date("2026-03-04T10:05:00"));
    S().deleteTodo("p");
    expect(lastToast()).toMatchObject({ text: "「项目」和 2 个子任务已移到垃圾箱", scope: "trash" });
    expect(S().trash.map((t) => t.id)).toEqual(["p", "c1", "c2", "c3"]);
    expect(new Set(S().trash.slice(0, 3).map((t) => t.deletedAt)).size).toBe(1);
    expect(S().restoreTodo("p")).toMatchObject({ along: [{ id: "c1" }, { id: "c2" }] });
    expect(S().todos.map((t) => t.id)).toEqual(["p", "c1", "c2"]);
    expect(S().todos.every((t) => !("deletedAt" in t))).toBe(true);
    expect(S().trash.map((t) => t.id)).toEqual(["c3"]);
  });

  it("empties the trash with an undo that puts it back", async () => {
    await start({ todos: [td("a"), td("b")], events: [] });
    S().deleteTodo("a");
    S().deleteTodo("b");
    S().emptyTrash();
    expect(recordedToasts.filter((t) => t.scope === "trash").every((t) => t.dismissed)).toBe(true);
    expect(lastToast().text).toBe("垃圾箱已清空(2 条)");
    undoLast();
    expect(S().trash.map((t) => t.id)).toEqual(["b", "a"]);
    S().purgeTodo("a");
    expect(lastToast()).toMatchObject({ text: "「a」已从垃圾箱删掉", ttl: 6000 });
  });

  it("postpones to tomorrow at the same time, or not at all", async () => {
    await start({
      todos: [
        td("late", { dueAt: L("2026-03-06 08:00") }),
        td("none"),
        td("span", { dueAt: L("2026-03-03 09:30"), endAt: L("2026-03-03 10:00") }),
      ],
      events: [],
    });
    expect(S().postponeTodo("late")).toBe(false);
    expect(S().todos[0].postponed).toBeUndefined();
    S().postponeTodo("none");
    const none = S().todos.find((t) => t.id === "none")!;
    expect(none.dueAt).toBe(L("2026-03-05 21:00"));
    expect(none.postponed).toEqual([{ from: none.dueAt, to: none.dueAt, at: new Date().toISOString(), via: "手动" }]);
    S().postponeTodo("span", "toast");
    expect(S().todos.find((t) => t.id === "span")).toMatchObject({ dueAt: L("2026-03-05 09:30"), endAt: L("2026-03-05 10:00") });
  });

  it("postponing everything due undoes only the untouched ones", async () => {
    await start({ todos: [td("a", { dueAt: L("2026-03-04 09:00") }), td("b", { dueAt: L("2026-03-03 18:00") }), td("c", { dueAt: L("2026-03-09 09:00") })], events: [] });
    const before = S().postponeAll();
    expect(before.map((b) => b.id)).toEqual(["a", "b"]);
    expect(lastToast().text).toBe("已把 2 条待办顺延到明天");
    const undo = lastToast().onAction!;
    S().updateTodo("b", { dueAt: L("2026-03-07 09:00") });
    expect(undo()).toBe(true);
    expect(lastToast().text).toBe("撤回了 1 条;1 条你后来改过,没动");
    expect(S().todos.map((t) => [t.id, t.dueAt, t.postponed?.length])).toEqual([
      ["a", L("2026-03-04 09:00"), undefined],
      ["b", L("2026-03-07 09:00"), 1],
      ["c", L("2026-03-09 09:00"), undefined],
    ]);
  });

  it("postponing all undone to-dos (the evening review's action) answers how many moved", async () => {
    await start({ todos: [td("a", { dueAt: L("2026-03-04 09:00") }), td("b", { dueAt: L("2026-03-03 18:00") }), td("c", { dueAt: L("2026-03-09 09:00") })], events: [] });
    expect(S().postponeAllUndone()).toBe(2);
    expect(S().todos.filter((t) => t.postponed?.length).map((t) => t.id)).toEqual(["a", "b"]);
    expect(S().postponeAllUndone()).toBe(0);
  });

  it("a bucket move's undo leaves a follower alone once the user changed it", async () => {
    await start({ todos: [td("p", { title: "装修" }), td("c1", { parentId: "p" }), td("c2", { parentId: "p" })], events: [] });
    S().setTodoBucket("p", "doing");
    expect(lastToast().text).toBe("「装修」和 2 个子任务标为进行中");
    const undo = lastToast().onAction!;
    S().setTodoBucket("c2", "waiting");
    undo();
    expect(S().todos.map((t) => [t.id, t.stage])).toEqual([["p", undefined], ["c1", undefined], ["c2", "waiting"]]);
  });

  it("nesting refuses a to-do with subtasks of its own", async () => {
    await start({ todos: [td("a", { title: "甲" }), td("a1", { parentId: "a" }), td("b", { title: "乙" })], events: [] });
    expect(S().nestTodo("a", "b")).toBe(false);
    expect(lastToast().text).toBe("「甲」自己有子任务 —— 子任务只有两层,先把它的子任务拖出来");
    expect(S().nestTodo("b", "a1")).toBe(true);
    expect(lastToast().text).toBe("「乙」成了「甲」的子任务");
    expect(S().nestTodo("b", null)).toBe(true);
    expect(lastToast().text).toBe("「乙」不再是「甲」的子任务");
  });

  it("moves several to-dos to the trash and back", async () => {
    await start({ todos: [td("a"), td("a1", { parentId: "a" }), td("b"), td("c")], events: [] });
    expect(S().moveTodos([{ id: "a", from: "open" }, { id: "b", from: "open" }, { id: "zz", from: "open" }], { bucket: "trash" })).toBe(2);
    expect(lastToast()).toMatchObject({ text: "2 条和 1 个子任务已移到垃圾箱", scope: "trash" });
    undoLast();
    expect(S().trash).toEqual([]);
    expect(S().todos.map((t) => t.id).sort()).toEqual(["a", "a1", "b", "c"]);
  });

  it("moves to another bucket with reorder", async () => {
    await start({ todos: [td("a"), td("b"), td("d1", { stage: "doing", manualRank: 0 }), td("d2", { stage: "doing", manualRank: 1 })], events: [] });
    expect(S().moveTodos([{ id: "b", from: "open" }], { bucket: "doing", reorder: true, beforeId: "d2" })).toBe(1);
    expect(lastToast().text).toBe("1 条标为进行中");
    const doing = S().todos.filter((t) => t.stage === "doing").sort((x, y) => x.manualRank! - y.manualRank!).map((t) => t.id);
    expect(doing).toEqual(["d1", "b", "d2"]);
    undoLast();
    expect(S().todos.find((t) => t.id === "b")).toEqual(td("b"));
    expect(S().moveTodos([{ id: "a", from: "open" }], { bucket: "open" })).toBe(0);
  });

  it("reorders within a bucket and sets ranks", async () => {
    await start({ todos: [td("a"), td("b"), td("c")], events: [] });
    S().reorderTodo("c", "a");
    expect([...S().todos].sort((x, y) => x.manualRank! - y.manualRank!).map((t) => t.id)).toEqual(["c", "a", "b"]);
    expect(S().setManualRanks([{ id: "a" }, { id: "b", manualRank: 1 }])).toBe(2);
    S().clearManualOrder();
    expect(S().todos.some((t) => "manualRank" in t)).toBe(false);
  });

  it("warns and changes nothing for a missing to-do", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await start();
    expect(S().updateTodo("nope", { title: "x" })).toBe(false);
    expect(warn).toHaveBeenCalledWith("[schedule] updateTodo:找不到待办 nope —— 活列表与垃圾箱里都没有,这一次写入什么都没做");
  });
});

describe("events", () => {
  const series = ev("s", { title: "晨跑", repeat: "daily", startAt: L("2026-03-01 07:00"), endAt: L("2026-03-01 07:30"), doneOn: ["2026-03-05"] });

  it("moves an event, keeping its length, with an undo", async () => {
    await start({ events: [ev("e", { title: "会", endAt: L("2026-03-02 10:00"), doneOn: ["2026-03-02"] })], todos: [] });
    S().moveEvent("e", L("2026-03-06 14:00"));
    expect(S().events[0]).toMatchObject({ startAt: L("2026-03-06 14:00"), endAt: L("2026-03-06 15:00"), doneOn: ["2026-03-06"] });
    expect(lastToast().text).toBe("「会」已移到 3月6日(周五)14:00");
    undoLast();
    expect(S().events[0]).toMatchObject({ startAt: L("2026-03-02 09:00"), endAt: L("2026-03-02 10:00") });
  });

  it("detaches one occurrence; a second detach of that day fails; undo puts it back", async () => {
    await start({ events: [series], todos: [] });
    useSelection.getState().selectOne({ kind: "event", id: "s", day: "2026-03-05" });
    const id = S().detachOccurrence("s", "2026-03-05", { startAt: L("2026-03-05 08:00"), endAt: L("2026-03-05 08:30"), title: "改" })!;
    const copy = S().events.find((e) => e.id === id)!;
    expect(copy).toMatchObject({ title: "改", repeat: "none", movedFrom: { seriesId: "s", day: "2026-03-05" }, doneOn: ["2026-03-05"] });
    expect(copy.activity).toEqual([{ at: new Date().toISOString(), text: "从重复日程「晨跑」的 3月5日 那一次挪出来" }]);
    expect(S().events[0].skippedOn).toEqual(["2026-03-05"]);
    expect(useSelection.getState().sel).toEqual({ kind: "event", id, day: "2026-03-05" });
    expect(lastToast().text).toBe("只挪了 3月5日 那一次「晨跑」→ 3月5日 08:00–08:30 —— 系列没动");
    expect(S().detachOccurrence("s", "2026-03-05")).toBeNull();
    undoLast();
    expect(S().events.map((e) => e.id)).toEqual(["s"]);
    expect(S().events[0].skippedOn).toBeUndefined();
    expect(store.registries.isForgotten(id)).toBe(true);
    expect(store.registries.occurrenceBackAt("ev:s:2026-03-05")).toBe(Date.now());
    expect(useSelection.getState().sel).toEqual({ kind: "event", id: "s", day: "2026-03-05" });
  });

  it("rejoins naming the fields that do not come back, and reports a gone series", async () => {
    await start({ events: [series], todos: [] });
    const id = S().detachOccurrence("s", "2026-03-06", { location: "公园" }, { silent: true })!;
    expect(S().rejoinOccurrence(id)).toBe("done");
    expect(lastToast().text).toBe("「晨跑」3月6日 那一次放回系列了;那一次单独改过的地点没有带回来");
    undoLast();
    expect(S().events.some((e) => e.id === id)).toBe(true);
    expect(S().events[0].skippedOn).toEqual(["2026-03-06"]);
    const other = S().detachOccurrence("s", "2026-03-07", {}, { silent: true })!;
    S().undoCreateEvent("s");
    expect(S().rejoinOccurrence(other)).toBe("no-series");
    expect(lastToast().text).toBe("那条单次撤掉了;它原来的那个系列已经不在,那一天放不回去");
    expect(S().events.some((e) => e.id === other)).toBe(false);
    expect(S().rejoinOccurrence("x")).toBe("gone");
  });

  it("deletes a series with its moved-out occurrences and undoes it", async () => {
    await start({ events: [series], todos: [] });
    S().detachOccurrence("s", "2026-03-06", {}, { silent: true });
    S().detachOccurrence("s", "2026-03-07", {}, { silent: true });
    expect(S().deleteEvent("s")).toHaveLength(3);
    expect(lastToast().text).toBe("已删除「晨跑」,连同挪出来的 2 次");
    undoLast();
    expect(S().events).toHaveLength(3);
    lastToast().redo!();
    expect(S().events).toEqual([]);
  });

  it("toggles and skips occurrences with undo", async () => {
    await start({ events: [series], todos: [] });
    S().toggleEventDone("s", "2026-03-06");
    expect(lastToast().text).toBe("已完成「晨跑」");
    undoLast();
    expect(S().events[0].doneOn).toEqual(["2026-03-05"]);
    S().skipOccurrence("s", "2026-03-08");
    expect(lastToast().text).toBe("已跳过 3月8日 的「晨跑」");
    undoLast();
    expect(S().events[0].skippedOn).toBeUndefined();
  });

  it("sets a time on an all-day event and a to-do", async () => {
    await start({ events: [ev("e", { title: "展", allDay: true, startAt: L("2026-03-05 00:00"), endAt: L("2026-03-06 00:00") })], todos: [td("t", { title: "交", dueAt: L("2026-03-05 00:00"), allDay: true })] });
    S().setItemTime("event", "e", L("2026-03-05 14:00"));
    expect(S().events[0]).toMatchObject({ startAt: L("2026-03-05 14:00"), endAt: L("2026-03-05 15:00") });
    expect(S().events[0].allDay).toBeUndefined();
    expect(lastToast().text).toBe("「展」定在 3月5日 14:00");
    undoLast();
    expect(S().events[0]).toMatchObject({ allDay: true, startAt: L("2026-03-05 00:00") });
    S().setItemTime("todo", "t", L("2026-03-07 00:00"), true);
    expect(S().todos[0]).toMatchObject({ dueAt: L("2026-03-07 00:00"), allDay: true });
    expect(lastToast().text).toBe("「交」定在 3月7日");
  });
});

describe("slots", () => {
  it("adds, clears by day and author, and reaps orphans once hydrated", async () => {
    await start({ todos: [td("a")], trash: [td("t", { deletedAt: "x" })], events: [] });
    S().addSlot("a", L("2026-03-05 09:00"), L("2026-03-05 10:00"), "agent");
    S().addSlot("a", L("2026-03-05 11:00"), L("2026-03-05 12:00"));
    S().addSlot("t", L("2026-03-05 13:00"), L("2026-03-05 14:00"), "agent");
    const orphan = S().addSlot("gone", L("2026-03-05 13:00"), L("2026-03-05 14:00"));
    expect(S().clearSlotsOn("2026-03-05")).toBe(1);
    expect(S().reapOrphanSlots()).toEqual({ dropped: 1 });
    expect(S().slots.some((s) => s.id === orphan)).toBe(false);
    expect(S().restoreSlots([...S().slots, { id: "n", todoId: "a", startAt: "x", endAt: "y", by: "manual" }])).toBe(1);
    store = createScheduleStore(undefined, createPlannerRegistries());
    expect(S().reapOrphanSlots().skipped).toContain("日程还没读完");
  });
});

describe("stores built by the factory", () => {
  it("keep their lists, writes and toasts apart from the page's store and from each other", async () => {
    const own = (repo: MemoryRepo) => {
      const toasts: string[] = [];
      return {
        toasts,
        store: createScheduleStore(() => ({
          getRepo: async () => repo,
          writeQueue,
          pushToast: (t) => toasts.push(t.text),
          dismissToasts: () => {},
          windowKind: () => "main",
          track: () => {},
          startLatency: () => {},
        })),
      };
    };
    const repoA = new MemoryRepo();
    const repoB = new MemoryRepo();
    const a = own(repoA);
    const b = own(repoB);
    await a.store.getState().hydrate();
    await b.store.getState().hydrate();
    const id = a.store.getState().addDraft({ kind: "todo", title: "只在甲" });
    a.store.getState().toggleTodo(id);
    a.store.getState().addSubtask("todo", id, "买票");
    a.store.getState().removeSubtask("todo", id, a.store.getState().todos[0].subtasks![0].id);
    await a.store.getState().settled();
    await b.store.getState().settled();
    expect(a.store.getState().todos.map((t) => t.title)).toEqual(["只在甲"]);
    expect(b.store.getState().todos).toEqual([]);
    expect(useSchedule.getState().todos).toEqual([]);
    expect(useSchedule.getState().hydrated).toBe(false);
    expect(((await repoA.get("todos")) as Todo[]).map((t) => t.done)).toEqual([true]);
    expect(await repoB.get("todos")).toEqual([]);
    expect(a.toasts).toEqual(["已完成「只在甲」", "已移除「买票」"]);
    expect(b.toasts).toEqual([]);
    expect(recordedToasts).toEqual([]);
  });
});
