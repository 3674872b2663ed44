// Goals and habits: records and the rules over them.
import { dayKey, dayjs, type TimeInput } from "./dates";
import { compareRanks } from "./order";

export interface Goal {
  id: string;
  title: string;
  note?: string;
  targetAt?: string;
  targetNote?: string;
  emoji?: string;
  createdAt: string;
  progress?: number;
  doneAt?: string;
  archivedAt?: string;
  manualRank?: number;
  deletedAt?: string;
}

export interface Habit {
  id: string;
  title: string;
  note?: string;
  cadence: { per: "day" | "week"; times: number };
  createdAt: string;
  checkIns: string[];
  archivedAt?: string;
  deletedAt?: string;
}

export interface GoalsDoc {
  goals: Goal[];
  goalTrash: Goal[];
  habits: Habit[];
  habitTrash: Habit[];
}

export const GOAL_FIELDS: (keyof Goal)[] = [
  "id", "title", "note", "targetAt", "targetNote", "emoji", "createdAt", "progress", "doneAt", "archivedAt", "manualRank", "deletedAt",
];
export const HABIT_FIELDS: (keyof Habit)[] = ["id", "title", "note", "cadence", "createdAt", "checkIns", "archivedAt", "deletedAt"];

/** The record with its known fields in the written order, absent ones left out. */
export function ordered<T extends object>(record: T, fields: readonly (keyof T)[]): T {
  const out: Partial<T> = {};
  for (const k of fields) if (record[k] !== undefined) out[k] = record[k];
  for (const k of Object.keys(record) as (keyof T)[]) if (!(k in out) && record[k] !== undefined) out[k] = record[k];
  return out as T;
}

export const EMOJI_CHOICES = ["🎯", "🚀", "📚", "💪", "🏃", "💰", "🧘", "✈️", "🏠", "🎓", "💼", "❤️", "🌱", "🎨", "🩺", "🏆"];
export const DEFAULT_GOAL_EMOJI = "🎯";
export const CHECKIN_BACKFILL_DAYS = 56;

export const GOAL_PROBLEMS = {
  "no-title": "先写想达成什么",
  "no-target": "再给一个「怎么算做到了」—— 期限,或者一句达成判定",
} as const;
export type GoalProblem = keyof typeof GOAL_PROBLEMS;

export function goalProblem(fields: Partial<Goal>): GoalProblem | null {
  if (typeof fields.title !== "string" || !fields.title.trim()) return "no-title";
  if (!fields.targetAt && !(typeof fields.targetNote === "string" && fields.targetNote.trim())) return "no-target";
  return null;
}

export function firstGrapheme(text: string): string {
  if (!text || !text.trim()) return "";
  const t = text.trim();
  if (typeof Intl !== "undefined" && "Segmenter" in Intl) {
    const first = new Intl.Segmenter("zh", { granularity: "grapheme" }).segment(t)[Symbol.iterator]().next();
    if (!first.done) return first.value.segment;
  }
  return String.fromCodePoint(t.codePointAt(0)!);
}

function clampProgress(v: number): number {
  return Math.min(100, Math.max(0, Math.round(v)));
}

export function goalProgress(goal: Goal): number {
  if (goal.doneAt) return 100;
  return typeof goal.progress === "number" && Number.isFinite(goal.progress) ? clampProgress(goal.progress) : 0;
}

export function applyGoalPatch(goal: Goal, patch: Partial<Goal>): Goal {
  const next: Goal = { ...goal };
  for (const [k, v] of Object.entries(patch) as [keyof Goal, unknown][]) {
    if (k === "progress" || k === "doneAt") continue;
    if (v === undefined) delete next[k];
    else (next as unknown as Record<string, unknown>)[k] = v;
  }
  if ("progress" in patch) {
    const p = patch.progress as unknown;
    if (p === undefined || (typeof p === "number" && Number.isFinite(p))) {
      const progress = typeof p === "number" ? clampProgress(p) : 0;
      if (p === undefined) delete next.progress;
      else next.progress = progress;
      if (progress === 100) next.doneAt = goal.doneAt ?? new Date().toISOString();
      else delete next.doneAt;
    }
  }
  if ("doneAt" in patch) {
    if (patch.doneAt) next.doneAt = patch.doneAt;
    else {
      delete next.doneAt;
      if (next.progress === 100) next.progress = 0;
    }
  }
  return ordered(next, GOAL_FIELDS);
}

export function goalOrder(a: Goal, b: Goal): number {
  return compareRanks(a, b) ?? 0;
}

export function activeGoals(goals: readonly Goal[]): Goal[] {
  return goals.filter((g) => !g.archivedAt && goalProgress(g) < 100).sort(goalOrder);
}

export function isValidHabit(h: unknown): h is Habit {
  if (!h || typeof h !== "object") return false;
  const r = h as Habit;
  return (
    typeof r.title === "string" &&
    !!r.title.trim() &&
    !!r.cadence &&
    (r.cadence.per === "day" || r.cadence.per === "week") &&
    Number.isFinite(r.cadence.times) &&
    (r.checkIns === undefined || Array.isArray(r.checkIns))
  );
}

const need = (h: Habit) => Math.max(1, h.cadence?.times ?? 1);

/** Key of the period (day, or week by the week-start preference) a day falls in. */
function periodKey(habit: Habit, day: TimeInput): string {
  return habit.cadence?.per === "week" ? dayKey(dayjs(day).startOf("week")) : dayKey(day);
}

export function periodProgress(habit: Habit, day: TimeInput): { done: number; need: number; satisfied: boolean } {
  const key = periodKey(habit, day);
  const done = (habit.checkIns ?? []).filter((d) => periodKey(habit, d) === key).length;
  return { done, need: need(habit), satisfied: done >= need(habit) };
}

export function dailyTarget(habit: Habit): number {
  return habit.cadence?.per === "day" ? need(habit) : 1;
}

export function checkInsOn(habit: Habit, day: TimeInput): number {
  const key = dayKey(day);
  return (habit.checkIns ?? []).filter((d) => d === key).length;
}

export function doneOnDay(habit: Habit, day: TimeInput): boolean {
  return checkInsOn(habit, day) >= dailyTarget(habit);
}

export function habitStreak(habit: Habit, today: TimeInput = Date.now()): { current: number; longest: number } {
  const checkIns = habit.checkIns ?? [];
  if (checkIns.length === 0) return { current: 0, longest: 0 };
  const unit = habit.cadence?.per === "week" ? "week" : "day";
  const counts = new Map<string, number>();
  for (const d of checkIns) counts.set(periodKey(habit, d), (counts.get(periodKey(habit, d)) ?? 0) + 1);
  const satisfied = (key: string) => (counts.get(key) ?? 0) >= need(habit);
  const keys = [...counts.keys()].filter(satisfied).sort();
  let longest = 0;
  let run = 0;
  let prev: string | undefined;
  for (const k of keys) {
    run = prev && dayKey(dayjs(prev).add(1, unit)) === k ? run + 1 : 1;
    longest = Math.max(longest, run);
    prev = k;
  }
  let cursor = dayjs(periodKey(habit, today));
  if (!satisfied(dayKey(cursor))) cursor = dayjs(periodKey(habit, cursor.subtract(1, unit)));
  let current = 0;
  while (satisfied(dayKey(cursor))) {
    current++;
    cursor = dayjs(periodKey(habit, cursor.subtract(1, unit)));
  }
  return { current, longest: Math.max(longest, current) };
}

function typeName(v: unknown): string {
  if (v === null) return "null";
  if (Array.isArray(v)) return "array";
  return typeof v;
}

export function recordLabel(record: { id?: unknown; title?: unknown }): string {
  const title = record?.title;
  if (typeof title === "string" && title.trim()) return "「" + title + "」";
  let what: string;
  if (title === undefined || title === null || title === "") what = "是空的";
  else if (typeof title === "string") what = "只有空白";
  else {
    let text: string;
    try {
      const json = JSON.stringify(title);
      text = json === undefined ? String(title) : json;
    } catch {
      text = "读不出来";
    }
    if (text.length > 40) text = text.slice(0, 40) + "…";
    what = "不是一段文字(" + typeName(title) + ":" + text + ")";
  }
  return "一条读不出来的记录(id " + String(record?.id) + ",标题" + what + ")";
}
