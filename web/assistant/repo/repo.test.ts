process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../../data/memoryRepo";
import { writeQueue as serialQueue } from "../../data/repo";
import { setPlannerPorts } from "../../planner/ports";
import type { ItemSource, ScheduleEvent, Slot, Todo } from "../../planner/records";
import { flushSchedule, scheduleSettled, useSchedule } from "../../planner/scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../../planner/testing";
import { createIdCounter } from "../../planner/ids";
import { assembleContext, localPromptOf, memoryLine, personaCard, privateNote, PERSONA_CARD_ZH } from "../context";
import { createMemoryStore } from "../memory/memoryStore";
import { createAssistantPorts } from "../assistantPorts";
import { WritePersistenceError } from "./persisting";
import { createAssistantRepo } from "./assistantRepo";
import { persistingRepo } from "./persisting";
import { PRIVATE_SLOT_REFUSAL, scopeRepo } from "./privacyScope";
import { createRegistries } from "./registries";
import { ruleParse } from "./ruleParse";

const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
const PRIVATE: ItemSource = { kind: "chat", at: L("2026-03-01 08:00"), private: true };
const ev = (id: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id,
  title: id,
  startAt: L("2026-03-05 09:00"),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...over,
});
const td = (id: string, over: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  priority: "mid",
  done: false,
  activity: [],
  ...over,
});

let schedRepo: MemoryRepo;
async function seed(lists: { events?: ScheduleEvent[]; todos?: Todo[]; slots?: Slot[] }) {
  schedRepo = new MemoryRepo();
  for (const [k, v] of Object.entries({ events: [], todos: [], trash: [], slots: [], ...lists }))
    await schedRepo.set(k, v);
  setPlannerPorts({ getRepo: async () => schedRepo, windowKind: () => "main" });
  await useSchedule.getState().hydrate();
  const memory = createMemoryStore(
    { getRepo: async () => new MemoryRepo(), writeQueue: serialQueue },
    createIdCounter(["m"]),
  );
  await memory.getState().hydrate();
  const base = createAssistantRepo({ schedule: () => useSchedule.getState(), memory: () => memory.getState() });
  const scoped = scopeRepo(
    base,
    () => useSchedule.getState(),
    () => false,
  );
  return { base, scoped, memory };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00"));
  freshPlannerPorts();
  freshSchedule();
});
afterEach(() => vi.useRealTimers());

describe("repository and privacy scope", () => {
  it("expands 62 days of a weekly event for listUpcoming(90) and marks the answer cut", async () => {
    const { base } = await seed({ events: [ev("w", { repeat: "weekly", startAt: L("2026-03-02 09:00") })] });
    const answer = await base.listUpcoming(90);
    expect(answer.horizonDays).toBe(62);
    expect(answer.truncated).toBe(true);
    expect(answer.events.length).toBe(9);
    expect((await base.listUpcoming(7)).truncated).toBe(false);
    const single = await seed({ events: [ev("a"), ev("far", { startAt: L("2026-05-20 09:00") })] });
    const far = await single.base.listUpcoming(90);
    expect([far.truncated, far.events.map((e) => e.id)]).toEqual([false, ["a", "far"]]);
  });

  it("withholds private events and to-dos as ordinals with times only", async () => {
    const { scoped } = await seed({
      events: [
        ev("p1", { source: PRIVATE, title: "体检" }),
        ev("open"),
        ev("p2", { source: PRIVATE, startAt: L("2026-03-06 10:00") }),
      ],
      todos: [td("pt", { source: PRIVATE, dueAt: L("2026-03-05 18:00") }), td("t")],
    });
    const answer = await scoped.listUpcoming(7);
    expect(answer.events.map((e) => e.id)).toEqual(["open"]);
    expect(answer.todos.map((t) => t.id)).toEqual(["t"]);
    expect(answer.withheld).toEqual({
      events: [
        { item: 1, startAt: L("2026-03-05 09:00") },
        { item: 2, startAt: L("2026-03-06 10:00") },
      ],
      todos: [{ item: 3, dueAt: L("2026-03-05 18:00") }],
    });
    expect(JSON.stringify(answer)).not.toContain("体检");
  });

  it.each([
    ["getById", (r: ReturnType<typeof scopeRepo>) => r.getById("event", "p1"), { status: "not-found" }],
    [
      "updateEvent",
      (r: ReturnType<typeof scopeRepo>) => r.updateEvent("p1", { title: "x" }),
      { ok: false, why: "not-found" },
    ],
    [
      "deleteEvent of a detached private occurrence",
      (r: ReturnType<typeof scopeRepo>) => r.deleteEvent("moved"),
      { ok: false, why: "not-found" },
    ],
    ["completeTodo", (r: ReturnType<typeof scopeRepo>) => r.completeTodo("pt"), { ok: false, why: "not-found" }],
    [
      "updateSlot of a private to-do's slot",
      (r: ReturnType<typeof scopeRepo>) => r.updateSlot("s1", { done: true }),
      { ok: false, why: "not-found" },
    ],
  ])("refuses %s on a private record", async (_name, op, expected) => {
    const { scoped } = await seed({
      events: [
        ev("p1", { source: PRIVATE, repeat: "daily" }),
        ev("moved", { movedFrom: { seriesId: "p1", day: "2026-03-06" } }),
      ],
      todos: [td("pt", { source: PRIVATE })],
      slots: [{ id: "s1", todoId: "pt", startAt: L("2026-03-04 14:00"), endAt: L("2026-03-04 15:00"), by: "agent" }],
    });
    expect(await op(scoped)).toEqual(expected);
    expect(useSchedule.getState().events.length).toBe(2);
  });

  it("counts a private subtask deleted along with an ordinary to-do and refuses slots for a private to-do", async () => {
    const { scoped } = await seed({
      todos: [td("parent"), td("child", { parentId: "parent", source: PRIVATE }), td("pt", { source: PRIVATE })],
      slots: [
        { id: "s1", todoId: "pt", startAt: L("2026-03-04 14:00"), endAt: L("2026-03-04 15:00"), by: "agent" },
        { id: "s2", todoId: "parent", startAt: L("2026-03-04 16:00"), endAt: L("2026-03-04 17:00"), by: "agent" },
      ],
    });
    const slots = await scoped.listSlots("2026-03-04");
    expect([slots.map((s) => s.id), slots.withheld]).toEqual([["s2"], 1]);
    await expect(scoped.createSlot("pt", L("2026-03-05 09:00"), L("2026-03-05 10:00"))).rejects.toThrow(
      PRIVATE_SLOT_REFUSAL,
    );
    expect(await scoped.clearSlots("2026-03-04")).toBe(1);
    expect(useSchedule.getState().slots.map((s) => s.id)).toEqual(["s1"]);
    const answer = await scoped.deleteTodo("parent");
    expect(answer).toMatchObject({ ok: true, along: [], withheld: 1 });
  });

  it("raises WritePersistenceError when the save after a write fails, keeping the change", async () => {
    const { base } = await seed({ todos: [td("a")] });
    const failing = persistingRepo(base, {
      schedule: async () => Promise.reject(new Error("disk full")),
      memory: async () => {},
    });
    await expect(failing.updateTodo("a", { title: "改了" })).rejects.toBeInstanceOf(WritePersistenceError);
    expect(useSchedule.getState().todos[0].title).toBe("改了");
    expect(await failing.updateTodo("missing", { title: "x" })).toEqual({ ok: false, why: "not-found" });
    const saving = persistingRepo(base, { schedule: flushSchedule, memory: async () => {} });
    await saving.createTodo({ kind: "todo", title: "存下" });
    await scheduleSettled();
    expect(JSON.stringify(await schedRepo.get("todos"))).toContain("存下");
  });
});

describe("registries", () => {
  it("refuses at once without a handler, and cancels only the session's pending requests", async () => {
    const r = createRegistries();
    expect(await r.requestConfirm({ kind: "todo", title: "x" }, "a")).toEqual({ accepted: false, reason: "no-ui" });
    const ids: string[] = [];
    const off = r.registerConfirmHandler((id) => ids.push(id), "a");
    r.registerAskHandler((id) => ids.push(id), "b");
    const confirm = r.requestConfirm({ kind: "todo", title: "x" }, "a");
    const ask = r.requestAsk("哪天?", ["周一"], false, "b");
    expect(ids).toEqual(["cf1", "ask2"]);
    r.cancelPending("stopped", "a");
    expect(await confirm).toEqual({ accepted: false, reason: "stopped" });
    expect(r.answerAskRequest("ask2", { answered: true, picked: ["周一"] })).toBe(true);
    expect(await ask).toEqual({ answered: true, picked: ["周一"] });
    off();
    expect(await r.requestConfirm({ kind: "todo", title: "y" }, "a")).toMatchObject({ reason: "no-ui" });
  });
});

describe("rule parse", () => {
  it.each([
    ["帮我记一下明天下午三点开会", true],
    ["明天开会吗?", false],
    ["记一下明天开会吧", false],
    ["帮我记一下", false],
    ["今天天气真好", false],
  ])("%s gives a draft: %s", (text, yes) => {
    expect(ruleParse(text).draft !== null).toBe(yes);
  });
});

describe("context", () => {
  const facts = (n: number) =>
    Array.from({ length: n }, (_, i) => ({
      id: "m" + i,
      text: "事实" + i,
      at: L("2026-03-01 08:00"),
      kind: "said" as const,
    }));
  const ports = (over: Record<string, unknown> = {}) => ({
    clock: { now: () => Date.parse(L("2026-09-05 15:00")), timeZone: () => "Asia/Shanghai" },
    persona: { nickname: () => "  ", replyLang: () => "zh" },
    repo: {
      searchMemory: async (_q: string, k: number) => facts(8).slice(0, k),
      countMemory: async () => 8,
      listUpcoming: async () => ({ events: [], todos: [], horizonDays: 7, truncated: false }),
      ...over,
    },
  });

  it.each([
    [8, "(共 8 条,这里全都在)"],
    [30, "(共 30 条,这里只有最近 8 条 —— 用户问「你记得什么」时用 memory search 查全,别照着这份念)"],
  ])("lists eight facts of %s with the count note", async (count, note) => {
    const ctx = await assembleContext(ports({ countMemory: async () => count }) as never);
    expect(ctx.memoryFacts).toEqual([...facts(8).map((f) => "[id=" + f.id + "] " + f.text), note]);
    expect(ctx.now).toBe(
      "2026-09-05 15:00 周六(Asia/Shanghai)\n今天=2026-09-05 周六 · 明天=2026-09-06 周日 · 后天=2026-09-07 周一(相对日期直接用这里的值,不要自己推算)",
    );
    expect(ctx.nickname).toBeUndefined();
  });

  it("says two private events are withheld and the local prompt calls the list incomplete", async () => {
    const ctx = await assembleContext(
      ports({
        searchMemory: async () => [],
        listUpcoming: async () => ({
          events: [],
          todos: [],
          horizonDays: 7,
          truncated: false,
          withheld: {
            events: [
              { item: 1, startAt: L("2026-09-06 09:00") },
              { item: 2, startAt: L("2026-09-07 09:00") },
            ],
            todos: [],
          },
        }),
      }) as never,
    );
    expect(ctx.scheduleBrief).toBe("(近期没有能列出来的日程与未完成待办)\n" + privateNote(2));
    const prompt = localPromptOf(ctx, personaCard("zh"));
    expect(prompt).toContain(
      "这份清单不是全部(隐私模式里建的几条不在里面,见清单末尾那句);要改或删时,把方括号里的 id 原样传给 item 工具。",
    );
    expect(prompt).not.toContain("# 用户");
    expect(prompt).not.toContain("# 关于 id");
  });

  it("puts the id block right before the first block with ids", async () => {
    const ctx = await assembleContext(ports() as never);
    const blocks = localPromptOf(ctx, PERSONA_CARD_ZH)
      .split("\n\n")
      .map((b) => b.split("\n")[0]);
    expect(blocks).toEqual([
      PERSONA_CARD_ZH,
      "# 当前时刻",
      "# 关于 id",
      "# 你记得的事(用户已确认,自然引用不炫技)",
      "# 近期日程与待办(来自用户本机,仅本轮可见)",
    ]);
  });

  it.each([
    [{ kind: "observed" as const, at: L("2026-09-03 10:00") }, "[id=m1] (观察·9月3日)喜欢爬山"],
    [{ kind: "said" as const, at: L("2026-09-03 10:00") }, "[id=m1] 喜欢爬山"],
    [{ at: L("2026-09-03 10:00") }, "[id=m1] (来源未记)喜欢爬山"],
  ])("memory line of %j", (source, line) => {
    expect(memoryLine({ id: "m1", text: "喜欢爬山", ...source }, "Asia/Shanghai")).toBe(line);
  });

  it("falls back to the not-read texts and reports the places", async () => {
    const toolFailure = vi.fn();
    const boom = async () => {
      throw new Error("boom");
    };
    const ctx = await assembleContext({
      ...ports({ searchMemory: boom, listUpcoming: boom, listSlotsRange: boom }),
      telemetry: { toolFailure, schemaReject: vi.fn() },
    } as never);
    expect(ctx.memoryFacts).toEqual(["(这会儿没读到记忆 —— 不是没有,是没读到;别替用户断言「你没说过」)"]);
    expect(ctx.scheduleBrief).toMatch(/^\(这会儿没读到日程与待办/);
    expect(ctx.slotBrief).toBeUndefined();
    expect(toolFailure.mock.calls.map((c) => c[0])).toEqual(["assemble:memory", "assemble:schedule"]);
  });

  it("swaps the opening for English replies", () => {
    expect(
      personaCard("en").startsWith(
        "你是栖禾,一位温和、可靠、简洁的生活管家。Reply in English; in English your name is jyx. 回答简短优先",
      ),
    ).toBe(true);
  });
});

describe("ports", () => {
  it("stamps the current turn's source and lets only a private turn see private items", async () => {
    await seed({ events: [ev("p1", { source: PRIVATE })] });
    const memory = createMemoryStore(
      { getRepo: async () => new MemoryRepo(), writeQueue: serialQueue },
      createIdCounter(["m"]),
    );
    await memory.getState().hydrate();
    const factory = createAssistantPorts({
      schedule: () => useSchedule.getState(),
      memory: () => memory.getState(),
      flush: { schedule: flushSchedule, memory: async () => {} },
      registries: createRegistries(),
      net: { online: () => true, fetch },
      prefs: () => ({ privacyMode: false, nickname: "", replyLang: "zh" }),
      hasAccount: () => true,
      toast: () => {},
      receipts: () => {},
      markUndone: () => {},
    });
    const p = factory.portsFor("s9");
    expect((await p.repo.getById("event", "p1")).status).toBe("not-found");
    factory.setTurn("s9", { text: "记一下", sessionId: "s9", sessionTitle: "标题", private: true });
    expect((await p.repo.getById("event", "p1")).status).toBe("found");
    const made = await p.repo.createTodo({ kind: "todo", title: "新的" });
    const todo = useSchedule.getState().todos.find((t) => t.title === "新的")!;
    expect(made.ok).toBe(true);
    expect(todo.source).toEqual({
      kind: "chat",
      text: "记一下",
      sessionId: "s9",
      sessionTitle: "标题",
      at: new Date().toISOString(),
      private: true,
    });
    factory.clearTurn("s9");
    await p.repo.createTodo({ kind: "todo", title: "无源" });
    expect(useSchedule.getState().todos.find((t) => t.title === "无源")!.source).toBeUndefined();
  });
});

describe("goals, habits and focus", () => {
  it("creates, checks in and trashes through the goals store, and sums focus with private to-dos withheld", async () => {
    const { useGoals } = await import("../../planner/goalsStore");
    await seed({ todos: [td("a", { title: "写报告" }), td("pt", { source: PRIVATE })] });
    await useGoals.getState().hydrate();
    const records = [
      {
        id: "f1",
        startAt: L("2026-03-04 08:00"),
        endAt: L("2026-03-04 08:25"),
        endedBy: "done",
        mode: "pomodoro" as const,
        pausedMs: 0,
        todoId: "a",
      },
      {
        id: "f2",
        startAt: L("2026-03-04 09:00"),
        endAt: L("2026-03-04 09:40"),
        endedBy: "stopped",
        mode: "stopwatch" as const,
        pausedMs: 600_000,
        todoId: "pt",
      },
      {
        id: "f3",
        startAt: L("2026-03-04 10:00"),
        endAt: L("2026-03-04 10:10"),
        endedBy: "done",
        mode: "pomodoro" as const,
        pausedMs: 0,
      },
      {
        id: "f4",
        startAt: L("2026-03-02 10:00"),
        endAt: L("2026-03-02 10:30"),
        endedBy: "done",
        mode: "pomodoro" as const,
        pausedMs: 0,
        todoId: "gone",
      },
    ];
    const memory = createMemoryStore(
      { getRepo: async () => new MemoryRepo(), writeQueue: serialQueue },
      createIdCounter(["m"]),
    );
    const base = createAssistantRepo({
      schedule: () => useSchedule.getState(),
      memory: () => memory.getState(),
      goals: () => useGoals.getState(),
      focusRecords: () => records,
    });
    const scoped = scopeRepo(
      base,
      () => useSchedule.getState(),
      () => false,
    );
    expect(await scoped.createGoal({ title: "没终点" })).toEqual({ ok: false, why: "no-target" });
    const goal = await scoped.createGoal({ title: "跑完半马", targetAt: L("2026-06-01 00:00"), emoji: "🏃‍♂️跑" });
    expect(goal).toMatchObject({ ok: true, row: { title: "跑完半马", emoji: "🏃‍♂️" } });
    const habit = await scoped.createHabit({ title: "喝水", cadence: { per: "day", times: 1 } });
    const id = (habit as { row: { id: string } }).row.id;
    expect(await scoped.checkInHabit(id)).toMatchObject({ ok: true, wrote: "wrote", changed: true, day: "2026-03-04" });
    expect(await scoped.undoCheckInHabit(id)).toMatchObject({ ok: true, undone: "undone", changed: true });
    expect(await scoped.removeGoalOrHabit("habit", id)).toMatchObject({ ok: true });
    expect((await scoped.listHabits()).map((h) => h.id)).toEqual([]);
    expect(await scoped.restoreGoalOrHabit("habit", id)).toMatchObject({ ok: true, row: { id } });
    expect(await scoped.focusStats({})).toEqual({
      totalMinutes: 25 + 30 + 10,
      pomodoros: 2,
      byTodo: [{ title: "写报告", minutes: 25, todoId: "a" }],
      unlinkedMinutes: 10,
      lastDay: "2026-03-04",
      withheld: { todos: 1, minutes: 30 },
    });
    expect((await base.listUpcoming(1)).todos.map((t) => [t.id, t.pomoDone])).toEqual([
      ["a", 1],
      ["pt", undefined],
    ]);
    expect((await base.focusStats({ from: "2026-03-01", to: "2026-03-03" })).byTodo).toEqual([
      { title: "已删除的待办", minutes: 30, todoId: "gone" },
    ]);
  });
});
