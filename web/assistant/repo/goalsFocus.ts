// The repository's goal, habit and focus operations over their stores.
import { dayKey } from "../../planner/dates";
import { firstGrapheme, type Goal, type Habit } from "../../planner/goals";
import type { GoalsState, GoalKind } from "../../planner/goalsStore";
import type { ScheduleState } from "../../planner/scheduleStore";
import type { FocusRecord } from "../../focus/focusRules";
import type { Written } from "./assistantRepo";

export const GOALS_NOT_LOADED = "目标和习惯还没读完，操作未执行，请稍后再试";
export const DELETED_TODO_TITLE = "已删除的待办";

export interface GoalRow {
  id: string;
  title: string;
  note?: string;
  targetAt?: string;
  targetNote?: string;
  progress?: number;
  doneAt?: string;
  archivedAt?: string;
  emoji?: string;
}

export interface HabitRow {
  id: string;
  title: string;
  note?: string;
  cadence: Habit["cadence"];
  checkIns: string[];
  archivedAt?: string;
}

export interface FocusStats {
  totalMinutes: number;
  pomodoros: number;
  byTodo: { title: string; minutes: number; todoId: string }[];
  unlinkedMinutes: number;
  lastDay: string | null;
  withheld?: { todos: number; minutes: number };
}

const pick = <T extends object>(r: T, keys: (keyof T)[]) => {
  const out: Partial<T> = {};
  for (const k of keys) if (r[k] !== undefined) out[k] = r[k];
  return out;
};

export const goalRow = (g: Goal): GoalRow =>
  ({
    id: g.id,
    title: g.title,
    ...pick(g, ["note", "targetAt", "targetNote", "progress", "doneAt", "archivedAt", "emoji"]),
  }) as GoalRow;
export const habitRow = (h: Habit): HabitRow =>
  ({
    id: h.id,
    title: h.title,
    ...pick(h, ["note", "archivedAt"]),
    cadence: h.cadence,
    checkIns: [...h.checkIns],
  }) as HabitRow;

const notFound = { ok: false as const, why: "not-found" as const };

export interface GoalsFocusStores {
  goals(): GoalsState;
  focusRecords(): readonly FocusRecord[];
  schedule(): ScheduleState;
  now?(): number;
}

export function goalsFocusOps(stores: GoalsFocusStores) {
  const g = () => {
    if (!stores.goals().hydrated) throw new Error(GOALS_NOT_LOADED);
    return stores.goals();
  };
  const rowOf = (kind: GoalKind, r: Goal | Habit) => (kind === "goal" ? goalRow(r as Goal) : habitRow(r as Habit));
  const find = (kind: GoalKind, id: string) => (kind === "goal" ? g().goals : g().habits).find((r) => r.id === id);
  const binned = (kind: GoalKind, id: string) =>
    (kind === "goal" ? g().goalTrash : g().habitTrash).find((r) => r.id === id);

  return {
    async listGoals(): Promise<GoalRow[]> {
      return g()
        .goals.filter((x) => !x.archivedAt)
        .map(goalRow);
    },
    async listHabits(): Promise<HabitRow[]> {
      return g()
        .habits.filter((x) => !x.archivedAt)
        .map(habitRow);
    },
    async createGoal(draft: Partial<Goal>): Promise<Written<GoalRow>> {
      const fields = draft.emoji ? { ...draft, emoji: firstGrapheme(draft.emoji) } : draft;
      const id = g().addGoal(fields);
      const goal = id ? find("goal", id) : undefined;
      return goal ? { ok: true, row: goalRow(goal as Goal) } : { ok: false, why: "no-target" };
    },
    async updateGoal(id: string, patch: Partial<Goal>): Promise<Written<GoalRow>> {
      if (!find("goal", id)) return notFound;
      g().updateGoal(id, patch.emoji ? { ...patch, emoji: firstGrapheme(patch.emoji) } : patch);
      return { ok: true, row: goalRow(find("goal", id) as Goal) };
    },
    async createHabit(draft: Partial<Habit> & Pick<Habit, "title" | "cadence">): Promise<Written<HabitRow>> {
      const id = g().addHabit(draft);
      const habit = find("habit", id);
      return habit ? { ok: true, row: habitRow(habit as Habit) } : notFound;
    },
    async checkInHabit(id: string, day?: string) {
      if (!find("habit", id)) return notFound;
      const key = day ?? dayKey((stores.now ?? Date.now)());
      const before = JSON.stringify((find("habit", id) as Habit).checkIns);
      const wrote = g().checkIn(id, key);
      const after = find("habit", id) as Habit;
      return {
        ok: true as const,
        row: habitRow(after),
        wrote,
        changed: JSON.stringify(after.checkIns) !== before,
        day: key,
      };
    },
    async undoCheckInHabit(id: string, day?: string) {
      if (!find("habit", id)) return notFound;
      const key = day ?? dayKey((stores.now ?? Date.now)());
      const before = JSON.stringify((find("habit", id) as Habit).checkIns);
      const undone = g().undoCheckIn(id, key);
      const after = find("habit", id) as Habit;
      return {
        ok: true as const,
        row: habitRow(after),
        undone,
        changed: JSON.stringify(after.checkIns) !== before,
        day: key,
      };
    },
    async removeGoalOrHabit(kind: GoalKind, id: string): Promise<Written<GoalRow | HabitRow>> {
      const item = find(kind, id);
      if (!item) return notFound;
      g().remove(kind, id);
      return { ok: true, row: rowOf(kind, item) };
    },
    async restoreGoalOrHabit(kind: GoalKind, id: string): Promise<Written<GoalRow | HabitRow>> {
      if (!binned(kind, id)) return notFound;
      g().restore(kind, id);
      const item = find(kind, id);
      return item ? { ok: true, row: rowOf(kind, item) } : notFound;
    },

    async focusStats(spec: { from?: string; to?: string } = {}): Promise<FocusStats> {
      const today = dayKey((stores.now ?? Date.now)());
      const from = spec.from ?? today;
      const to = spec.to ?? spec.from ?? today;
      const records = stores.focusRecords();
      const within = records.filter((r) => {
        const d = dayKey(r.startAt);
        return d >= from && d <= to;
      });
      const minutes = (r: FocusRecord) =>
        Math.max(0, Math.round((Date.parse(r.endAt) - Date.parse(r.startAt) - (r.pausedMs ?? 0)) / 60_000));
      const byTodo = new Map<string, number>();
      let unlinked = 0;
      let total = 0;
      let pomodoros = 0;
      for (const r of within) {
        const m = minutes(r);
        total += m;
        if (r.mode === "pomodoro" && r.endedBy === "done") pomodoros++;
        if (r.todoId) byTodo.set(r.todoId, (byTodo.get(r.todoId) ?? 0) + m);
        else unlinked += m;
      }
      const todos = stores.schedule().todos;
      const days = records.map((r) => dayKey(r.startAt)).sort();
      return {
        totalMinutes: total,
        pomodoros,
        byTodo: [...byTodo].map(([todoId, m]) => ({
          title: todos.find((t) => t.id === todoId)?.title ?? DELETED_TODO_TITLE,
          minutes: m,
          todoId,
        })),
        unlinkedMinutes: unlinked,
        lastDay: days.length ? days[days.length - 1] : null,
      };
    },
  };
}
