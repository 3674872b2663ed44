process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyWeekStart } from "./dates";
import {
  activeGoals, applyGoalPatch, doneOnDay, firstGrapheme, goalProgress, habitStreak, periodProgress, recordLabel, type Goal, type Habit,
} from "./goals";
import { createGoalsStore, type GoalsStore } from "./goalsStore";
import { MemoryRepo } from "../data/memoryRepo";
import { freshPlannerPorts } from "./testing";
import { recordedToasts, setPlannerPorts } from "./ports";

let store: GoalsStore;
const G = () => store.getState();
const goalsSettled = () => G().settled();
const goal = (over: Partial<Goal> = {}): Goal => ({ id: "g1", title: "减重", createdAt: "c", ...over });
const habit = (checkIns: string[], per: "day" | "week" = "day", times = 1): Habit => ({
  id: "h1", title: "跑步", cadence: { per, times }, createdAt: "c", checkIns,
});
let repo: MemoryRepo;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00")); // a Wednesday
  freshPlannerPorts();
  store = createGoalsStore();
  repo = new MemoryRepo();
  setPlannerPorts({ getRepo: async () => repo });
});
afterEach(() => {
  vi.useRealTimers();
  applyWeekStart(1);
  vi.restoreAllMocks();
});

describe("goal rules", () => {
  it("progress 100 stamps doneAt, clearing doneAt resets progress, a non-number keeps it", () => {
    const done = applyGoalPatch(goal({ progress: 40 }), { progress: 100 });
    expect(done).toMatchObject({ progress: 100, doneAt: new Date().toISOString() });
    expect(applyGoalPatch(done, { doneAt: undefined })).toMatchObject({ progress: 0 });
    expect(applyGoalPatch(done, { doneAt: undefined }).doneAt).toBeUndefined();
    expect(applyGoalPatch(goal({ progress: 40 }), { progress: "abc" as never }).progress).toBe(40);
    expect(applyGoalPatch(goal({ progress: 40, doneAt: "old" }), { progress: 120 })).toMatchObject({ progress: 100, doneAt: "old" });
    expect(goalProgress(goal({ progress: 33.6 }))).toBe(34);
    expect(goalProgress(goal({ progress: -5 }))).toBe(0);
  });

  it("active goals skip archived and achieved ones and put ranked first", () => {
    const list = [goal({ id: "a" }), goal({ id: "b", manualRank: 1 }), goal({ id: "c", archivedAt: "x" }), goal({ id: "d", doneAt: "x" }), goal({ id: "e", manualRank: 0 })];
    expect(activeGoals(list).map((g) => g.id)).toEqual(["e", "b", "a"]);
  });

  it.each([
    [{ id: "g1", title: " 跑 " }, "「 跑 」"],
    [{ id: "g1" }, "一条读不出来的记录(id g1,标题是空的)"],
    [{ id: "g1", title: "  " }, "一条读不出来的记录(id g1,标题只有空白)"],
    [{ id: "g1", title: 42 }, "一条读不出来的记录(id g1,标题不是一段文字(number:42))"],
    [{ id: "g1", title: { a: "x".repeat(50) } }, `一条读不出来的记录(id g1,标题不是一段文字(object:{"a":"${"x".repeat(34)}…))`],
    [{ id: "g1", title: 10n }, "一条读不出来的记录(id g1,标题不是一段文字(bigint:读不出来))"],
  ])("recordLabel %#", (record, want) => {
    expect(recordLabel(record)).toBe(want);
  });

  it("first grapheme", () => {
    expect(firstGrapheme("👨‍👩‍👧 家")).toBe("👨‍👩‍👧");
    expect(firstGrapheme("✈️go")).toBe("✈️");
    expect(firstGrapheme("  ")).toBe("");
  });
});

describe("habit rules", () => {
  it("a twice-a-day habit checked once today counts its streak from yesterday", () => {
    const h = habit(["2026-03-02", "2026-03-02", "2026-03-03", "2026-03-03", "2026-03-04"], "day", 2);
    expect(habitStreak(h, "2026-03-04")).toEqual({ current: 2, longest: 2 });
    expect(doneOnDay(h, "2026-03-04")).toBe(false);
    expect(habitStreak({ ...h, checkIns: [...h.checkIns, "2026-03-04"] }, "2026-03-04")).toEqual({ current: 3, longest: 3 });
  });

  it("longest run and a broken current streak", () => {
    const h = habit(["2026-02-01", "2026-02-02", "2026-02-03", "2026-03-01"]);
    expect(habitStreak(h, "2026-03-04")).toEqual({ current: 0, longest: 3 });
    expect(habitStreak(habit([]), "2026-03-04")).toEqual({ current: 0, longest: 0 });
  });

  it("weekly habits follow the week start", () => {
    const h = habit(["2026-03-08"], "week", 1); // a Sunday
    expect(periodProgress(h, "2026-03-02")).toEqual({ done: 1, need: 1, satisfied: true });
    applyWeekStart(0);
    expect(periodProgress(h, "2026-03-02").done).toBe(0);
    expect(periodProgress(h, "2026-03-09").done).toBe(1);
  });

  it("weekly streaks count weeks", () => {
    const h = habit(["2026-02-17", "2026-02-24", "2026-02-26", "2026-03-02"], "week", 1);
    expect(habitStreak(h, "2026-03-04")).toEqual({ current: 3, longest: 3 });
  });
});

describe("useGoals", () => {
  it("writes the initial document on first start and hydrates it again", async () => {
    await G().hydrate();
    await goalsSettled();
    expect(await repo.get("goals")).toEqual({ goals: [], goalTrash: [], habits: [], habitTrash: [] });
    const id = G().addGoal({ title: "考证", targetAt: "2026-06-01", emoji: "📚" })!;
    G().addHabit({ title: "背单词", cadence: { per: "day", times: 1 } });
    await goalsSettled();
    const before = { goals: G().goals, habits: G().habits };
    expect(Object.keys(G().goals[0])).toEqual(["id", "title", "targetAt", "emoji", "createdAt"]);
    store = createGoalsStore();
    await G().hydrate();
    expect({ goals: G().goals, habits: G().habits }).toEqual(before);
    expect(G().addGoal({ title: "下一个", targetNote: "做到" })).not.toBe(id);
  });

  it("refuses a goal without a target and writes nothing before hydration", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(G().addGoal({ title: "x", targetNote: "  " })).toBeNull();
    expect(G().addGoal({ title: " ", targetAt: "2026-01-01" })).toBeNull();
    G().addHabit({ title: "早", cadence: { per: "day", times: 1 } });
    await goalsSettled();
    expect(warn).toHaveBeenCalledWith("[goals] 还没读完就想写,已拦下");
    expect(repo.log).toEqual([]);
  });

  it("a read failure keeps the store read-only", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    setPlannerPorts({ getRepo: async () => ({ ...repo, get: async () => { throw new Error("x"); } }) as never });
    await G().hydrate();
    expect(G().hydrated).toBe(false);
  });

  it("ids start past stored ones", async () => {
    const high = (Date.now() % 100_000) + 40;
    await repo.set("goals", { goals: [], goalTrash: [], habits: [{ ...habit([]), id: "h" + high }], habitTrash: [] });
    await G().hydrate();
    expect(G().addGoal({ title: "a", targetNote: "b" })).toBe("g" + (high + 1));
  });

  it("check-ins: future, satisfied, restore and undo", async () => {
    await G().hydrate();
    const id = G().addHabit({ title: "喝水", cadence: { per: "day", times: 2 } });
    expect(G().checkIn(id, "2026-03-05")).toBe("future");
    expect(G().checkIn(id, "2026-03-05", { restore: true })).toBe("wrote");
    expect(G().checkIn(id)).toBe("wrote");
    expect(G().checkIn(id, "2026-03-01")).toBe("wrote");
    expect(G().checkIn(id)).toBe("wrote");
    await goalsSettled();
    const saved = JSON.stringify(await repo.get("goals"));
    expect(G().checkIn(id)).toBe("satisfied");
    await goalsSettled();
    expect(JSON.stringify(await repo.get("goals"))).toBe(saved);
    expect(G().habits[0].checkIns).toEqual(["2026-03-01", "2026-03-04", "2026-03-04", "2026-03-05"]);
    expect(G().undoCheckIn(id, "2026-03-02")).toBe("nothing-there");
    expect(G().undoCheckIn(id)).toBe("undone");
    expect(G().undoCheckIn("nope")).toBe("not-found");
    expect(G().checkIn("nope")).toBe("not-found");
  });

  it("undoCreate trashes a habit with check-ins and removes others", async () => {
    await G().hydrate();
    const a = G().addHabit({ title: "冥想", cadence: { per: "day", times: 1 } });
    const b = G().addHabit({ title: "读书", cadence: { per: "week", times: 3 } });
    G().checkIn(a);
    expect(G().undoCreate("habit", a)).toBe("trashed");
    expect(G().habitTrash.map((h) => h.id)).toEqual([a]);
    expect(recordedToasts.at(-1)).toMatchObject({ text: "「冥想」删了", key: "remove:habit:" + a });
    expect(G().undoCreate("habit", b)).toBe("gone");
    expect(G().undoCreate("habit", b)).toBe("missing");
  });

  it("remove, restore and purge with their toasts", async () => {
    await G().hydrate();
    const id = G().addGoal({ title: "存钱", targetNote: "十万" })!;
    G().remove("goal", id);
    expect(G().goalTrash[0]).toMatchObject({ id, deletedAt: new Date().toISOString() });
    recordedToasts.at(-1)!.onAction!();
    expect(G().goals.map((g) => g.id)).toEqual([id]);
    expect(recordedToasts.find((t) => t.key === "remove:goal:" + id)!.dismissed).toBe(true);
    G().remove("goal", id);
    G().purge("goal", id);
    expect(G().goalTrash).toEqual([]);
    const purged = recordedToasts.at(-1)!;
    expect(purged).toMatchObject({ text: "「存钱」已从垃圾箱删掉", key: "purge:goal:" + id });
    expect(purged.onAction!()).toBe(true);
    expect(G().goalTrash.map((g) => g.id)).toEqual([id]);
    expect(purged.onAction!()).toBe(false);
    expect(recordedToasts.at(-1)!.text).toBe("这条已经不在可撤销的状态了");
  });

  it("reorders active goals and archives", async () => {
    await G().hydrate();
    const a = G().addGoal({ title: "a", targetNote: "x" })!;
    const b = G().addGoal({ title: "b", targetNote: "x" })!;
    const c = G().addGoal({ title: "c", targetNote: "x" })!;
    G().reorderGoal(c);
    expect(activeGoals(G().goals).map((g) => g.id)).toEqual([b, a, c]);
    G().archive("goal", b, true);
    expect(activeGoals(G().goals).map((g) => g.id)).toEqual([a, c]);
    G().archive("goal", b, false);
    expect(G().goals.find((g) => g.id === b)!.archivedAt).toBeUndefined();
    expect(G().setGoalRanks([{ id: a }, { id: b, manualRank: 1 }])).toBe(2);
    G().setHabitDraft("跑");
    expect([G().takeHabitDraft(), G().takeHabitDraft()]).toEqual(["跑", null]);
  });
});
