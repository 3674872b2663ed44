// `useGoals`: goals and habits with their trash lists, one document under `goals`.
import { create } from "zustand";
import { dayKey } from "./dates";
import { createIdCounter } from "./ids";
import { ports as plannerPorts, storeQueue, writeDocuments, type PlannerPorts } from "./ports";
import { undoToasts } from "./scheduleKit";
import {
  GOAL_FIELDS,
  HABIT_FIELDS,
  activeGoals,
  applyGoalPatch,
  goalProblem,
  ordered,
  periodProgress,
  recordLabel,
  type Goal,
  type GoalsDoc,
  type Habit,
} from "./goals";

export type GoalKind = "goal" | "habit";

export interface GoalsState extends GoalsDoc {
  hydrated: boolean;
  habitDraft: string | null;
  hydrate(): Promise<void>;
  addGoal(fields: Partial<Goal>): string | null;
  updateGoal(id: string, patch: Partial<Goal>): void;
  reorderGoal(id: string, beforeId?: string): void;
  setGoalRanks(list: readonly { id: string; manualRank?: number }[]): number;
  addHabit(fields: Partial<Habit> & Pick<Habit, "title" | "cadence">): string;
  updateHabit(id: string, patch: Partial<Habit>): void;
  undoCreate(kind: GoalKind, id: string): "missing" | "trashed" | "gone";
  checkIn(
    habitId: string,
    day?: string,
    options?: { restore?: boolean },
  ): "future" | "not-found" | "satisfied" | "wrote";
  undoCheckIn(habitId: string, day?: string): "not-found" | "nothing-there" | "undone";
  archive(kind: GoalKind, id: string, on: boolean): void;
  remove(kind: GoalKind, id: string): void;
  restore(kind: GoalKind, id: string): void;
  purge(kind: GoalKind, id: string): void;
  setHabitDraft(title: string | null): void;
  takeHabitDraft(): string | null;
  applySync(state: Partial<GoalsDoc>): void;
  /** Writes the document now. */
  flush(): Promise<void>;
  /** Resolves once every write handed to the queue so far has settled. */
  settled(): Promise<void>;
}

const LISTS = ["goals", "goalTrash", "habits", "habitTrash"] as const;
type Snapshot = GoalsDoc & { hydrated: boolean };

async function writeGoals(ports: PlannerPorts, snap: Snapshot): Promise<void> {
  if (!snap.hydrated) return void console.warn("[goals] 还没读完就想写,已拦下");
  try {
    const repo = await ports.getRepo();
    const { goals, goalTrash, habits, habitTrash } = snap;
    await writeDocuments(repo, [["goals", { goals, goalTrash, habits, habitTrash }]]);
  } catch (e) {
    console.error("[goals] 目标保存失败", e);
    throw e;
  }
}

const empty = (): GoalsDoc => ({ goals: [], goalTrash: [], habits: [], habitTrash: [] });

const listOf = (kind: GoalKind) => (kind === "goal" ? "goals" : "habits");
const trashOf = (kind: GoalKind) => (kind === "goal" ? "goalTrash" : "habitTrash");
const fieldsOf = (kind: GoalKind) => (kind === "goal" ? GOAL_FIELDS : HABIT_FIELDS) as readonly string[];

/** A goals store over the given ports, with its own write queue and id counter (goals and habits share it). */
export function createGoalsStore(ports: () => PlannerPorts = plannerPorts) {
  const goalIds = createIdCounter(["g", "h"]);
  const queue = storeQueue(ports, (snap: Snapshot) => writeGoals(ports(), snap), "目标");
  const enqueue = (s: GoalsState): Promise<void> =>
    queue.run({
      goals: s.goals,
      goalTrash: s.goalTrash,
      habits: s.habits,
      habitTrash: s.habitTrash,
      hydrated: s.hydrated,
    });
  const { refuseUndo } = undoToasts(ports);

  return create<GoalsState>()((set, get) => {
    const save = () => void enqueue(get()).catch(() => {});
    const change = (partial: Partial<GoalsDoc>) => {
      set(partial);
      save();
    };
    const items = (kind: GoalKind) => get()[listOf(kind)] as (Goal | Habit)[];
    const binned = (kind: GoalKind) => get()[trashOf(kind)] as (Goal | Habit)[];
    const mapHabit = (id: string, fn: (h: Habit) => Habit) =>
      change({ habits: get().habits.map((h) => (h.id === id ? fn(h) : h)) });

    const actions: Omit<GoalsState, keyof GoalsDoc | "hydrated" | "habitDraft"> = {
      async hydrate() {
        let doc: unknown;
        try {
          doc = await (await ports().getRepo()).get("goals");
        } catch (e) {
          console.error("[goals] 读取失败,本次进入只读", e);
          return;
        }
        const d = (doc && typeof doc === "object" ? doc : {}) as Partial<GoalsDoc>;
        const next = empty();
        for (const k of LISTS) if (Array.isArray(d[k])) (next[k] as unknown[]) = d[k] as unknown[];
        goalIds.seePast([...next.goals, ...next.goalTrash, ...next.habits, ...next.habitTrash].map((r) => r?.id));
        set({ ...next, hydrated: true });
        if (doc == null) save();
      },

      addGoal(fields) {
        if (goalProblem(fields)) return null;
        const id = goalIds.next("g");
        const goal = applyGoalPatch({ id, createdAt: new Date().toISOString() } as Goal, {
          ...fields,
          id,
          createdAt: new Date().toISOString(),
        });
        change({ goals: [goal, ...get().goals] });
        return id;
      },

      updateGoal(id, patch) {
        if (!get().goals.some((g) => g.id === id)) return;
        change({ goals: get().goals.map((g) => (g.id === id ? applyGoalPatch(g, patch) : g)) });
      },

      reorderGoal(id, beforeId) {
        const active = activeGoals(get().goals);
        const moving = active.find((g) => g.id === id);
        if (!moving) return;
        const rest = active.filter((g) => g.id !== id);
        const at = beforeId ? rest.findIndex((g) => g.id === beforeId) : -1;
        rest.splice(at < 0 ? rest.length : at, 0, moving);
        if (rest.every((g, i) => g === active[i])) return;
        const rank = new Map(rest.map((g, i) => [g.id, i]));
        change({ goals: get().goals.map((g) => (rank.has(g.id) ? { ...g, manualRank: rank.get(g.id)! } : g)) });
      },

      setGoalRanks(list) {
        const want = new Map(list.map((e) => [e.id, e.manualRank]));
        let changed = 0;
        const goals = get().goals.map((g) => {
          if (!want.has(g.id) || g.manualRank === want.get(g.id)) return g;
          changed++;
          return applyGoalPatch(g, { manualRank: want.get(g.id) });
        });
        if (changed) change({ goals });
        return changed;
      },

      addHabit(fields) {
        const id = goalIds.next("h");
        const habit = ordered(
          { checkIns: [], ...fields, id, createdAt: new Date().toISOString() } as Habit,
          HABIT_FIELDS,
        );
        change({ habits: [...get().habits, habit] });
        return id;
      },

      updateHabit(id, patch) {
        if (!get().habits.some((h) => h.id === id)) return;
        mapHabit(id, (h) => ordered({ ...h, ...patch, id }, HABIT_FIELDS));
      },

      undoCreate(kind, id) {
        const item = items(kind).find((r) => r.id === id);
        if (!item) return "missing";
        if (kind === "habit" && ((item as Habit).checkIns ?? []).length > 0) {
          actions.remove(kind, id);
          return "trashed";
        }
        change({ [listOf(kind)]: items(kind).filter((r) => r.id !== id) } as Partial<GoalsDoc>);
        return "gone";
      },

      checkIn(habitId, day = dayKey(Date.now()), options = {}) {
        const key = dayKey(day);
        if (!options.restore && key > dayKey(Date.now())) return "future";
        const habit = get().habits.find((h) => h.id === habitId);
        if (!habit) return "not-found";
        if (!options.restore && periodProgress(habit, key).satisfied) return "satisfied";
        mapHabit(habitId, (h) => ({ ...h, checkIns: [...(h.checkIns ?? []), key].sort() }));
        return "wrote";
      },

      undoCheckIn(habitId, day = dayKey(Date.now())) {
        const key = dayKey(day);
        const habit = get().habits.find((h) => h.id === habitId);
        if (!habit) return "not-found";
        const list = habit.checkIns ?? [];
        const at = list.lastIndexOf(key);
        if (at < 0) return "nothing-there";
        mapHabit(habitId, (h) => ({ ...h, checkIns: list.filter((_, i) => i !== at) }));
        return "undone";
      },

      archive(kind, id, on) {
        if (!items(kind).some((r) => r.id === id)) return;
        const put = (r: Goal | Habit) => {
          if (r.id !== id) return r;
          const next = { ...r } as Goal & Habit;
          if (on) next.archivedAt = new Date().toISOString();
          else delete next.archivedAt;
          return ordered(next, fieldsOf(kind) as (keyof (Goal & Habit))[]);
        };
        change({ [listOf(kind)]: items(kind).map(put) } as Partial<GoalsDoc>);
      },

      remove(kind, id) {
        const item = items(kind).find((r) => r.id === id);
        if (!item) return;
        const deletedAt = new Date().toISOString();
        change({
          [listOf(kind)]: items(kind).filter((r) => r.id !== id),
          [trashOf(kind)]: [{ ...item, deletedAt }, ...binned(kind)],
        } as Partial<GoalsDoc>);
        const key = "remove:" + kind + ":" + id;
        ports().pushToast({
          text: recordLabel(item) + "删了",
          icon: "undo",
          key,
          actionLabel: "撤销",
          undo: true,
          onAction: () => {
            if (binned(kind).find((r) => r.id === id)?.deletedAt !== deletedAt) return refuseUndo();
            actions.restore(kind, id);
            return true;
          },
        });
      },

      restore(kind, id) {
        const entry = binned(kind).find((r) => r.id === id);
        if (!entry) return;
        const back = { ...entry };
        delete back.deletedAt;
        change({
          [listOf(kind)]: [back, ...items(kind)],
          [trashOf(kind)]: binned(kind).filter((r) => r.id !== id),
        } as Partial<GoalsDoc>);
        ports().dismissToasts({ key: "remove:" + kind + ":" + id });
      },

      purge(kind, id) {
        const entry = binned(kind).find((r) => r.id === id);
        if (!entry) return;
        change({ [trashOf(kind)]: binned(kind).filter((r) => r.id !== id) } as Partial<GoalsDoc>);
        ports().dismissToasts({ key: "remove:" + kind + ":" + id });
        ports().pushToast({
          text: recordLabel(entry) + "已从垃圾箱删掉",
          icon: "undo",
          key: "purge:" + kind + ":" + id,
          actionLabel: "撤销",
          undo: true,
          onAction: () => {
            if (binned(kind).some((r) => r.id === id) || items(kind).some((r) => r.id === id)) return refuseUndo();
            change({ [trashOf(kind)]: [entry, ...binned(kind)] } as Partial<GoalsDoc>);
            return true;
          },
        });
      },

      setHabitDraft: (title) => set({ habitDraft: title }),
      takeHabitDraft() {
        const t = get().habitDraft;
        set({ habitDraft: null });
        return t;
      },

      applySync(state) {
        const next: Partial<GoalsDoc> = {};
        for (const k of LISTS) if (Array.isArray(state[k])) (next[k] as unknown[]) = state[k] as unknown[];
        goalIds.seePast(
          Object.values(next)
            .flat()
            .map((r) => (r as Goal).id),
        );
        change(next);
      },

      flush: () => enqueue(get()),
      settled: () => queue.settled(),
    };

    return { ...empty(), hydrated: false, habitDraft: null, ...actions };
  });
}

export type GoalsStore = ReturnType<typeof createGoalsStore>;

/** The page's goals and habits. */
export const useGoals: GoalsStore = createGoalsStore();

/** Writes the page's document now. */
export const flushGoals = (): Promise<void> => useGoals.getState().flush();

export const goalsSettled = (): Promise<void> => useGoals.getState().settled();
