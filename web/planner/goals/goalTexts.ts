// The texts of the goals and habits views: deadlines, progress, cadences, streaks, the check-in
// decision and the week strip.
import { dayKey, dayjs, type TimeInput } from "../dates";
import { weekStartOf } from "../today/viewLabels";
import { checkInsOn, dailyTarget, doneOnDay, periodProgress, type Goal, type Habit } from "../goals";

export const md = (t: TimeInput) => dayjs(t).format("M月D日");

/** Whole days from today to a day key (negative when past). */
export function daysUntil(target: string, today: TimeInput): number {
  return dayjs(dayKey(target)).diff(dayjs(dayKey(today)), "day");
}

export function deadlineText(d: number): string {
  return d > 0 ? "还有 " + d + " 天" : d === 0 ? "今天到期" : -d + " 天" + "前就该完成";
}

export function deadlinePill(goal: Goal, today: TimeInput): { date: string; text: string; tone: "near" | "today" | "over" } | null {
  if (!goal.targetAt) return null;
  const d = daysUntil(goal.targetAt, today);
  return { date: md(goal.targetAt), text: deadlineText(d), tone: d > 0 ? "near" : d === 0 ? "today" : "over" };
}

export function goalsHeader(active: number, achieved: number): string {
  return active + " 个在追" + (achieved ? " · " + achieved + " 个达成" : "");
}

export const PROGRESS_STEPS = [1, 5, 10];

/** The progress after a step, rounded and clamped; null when it would not change. */
export function steppedProgress(current: number, step: number): number | null {
  const next = Math.max(0, Math.min(100, Math.round(current + step)));
  return next === current ? null : next;
}

export function cadenceChip(h: Habit): string {
  const n = Math.max(1, h.cadence.times);
  return h.cadence.per === "week" ? "每周 " + n + " 次" : n > 1 ? "每天 " + n + " 次" : "每天";
}

export const CADENCE_MAX = { day: 20, week: 6 } as const;

/** A typed count: cut to the maximum; below 1 is ignored (null). */
export function cadenceCount(per: "day" | "week", typed: number): number | null {
  if (!Number.isFinite(typed) || typed < 1) return null;
  return Math.min(CADENCE_MAX[per], Math.floor(typed));
}

export function cadenceHint(per: "day" | "week", n: number): string {
  if (per === "day") return n > 1 ? "一天 " + n + " 次;Ctrl+点或右键减一次。" + (n >= 20 ? " 最多 20 次。" : "") : "每天打一次卡,漏一天不清零。";
  return n >= 6 ? "再多就是每天了 —— 那就直接选每天。" : "一周打满 " + n + " 次算数,哪几天你自己定。";
}

export function habitsHeader(habits: readonly Habit[], today: TimeInput): string {
  const open = habits.filter((h) => isOpenToday(h, today)).length;
  return habits.length + " 个在养" + (open ? " · 今天还有 " + open + " 个没打" : " · 今天的都齐了");
}

export function isOpenToday(h: Habit, today: TimeInput): boolean {
  return checkInsOn(h, today) < dailyTarget(h) && !periodProgress(h, today).satisfied;
}

export interface HabitSummary {
  done: number;
  total: number;
  left: string;
  dots: { id: string; open: boolean; title: string }[];
}

/** The summary card over the valid habits: how many are done today, and one dot per habit. */
export function habitSummary(habits: readonly Habit[], today: TimeInput): HabitSummary {
  const dots = habits.map((h) => {
    const open = isOpenToday(h, today);
    const state = open ? "今天还要动手" : doneOnDay(h, today) ? "今天打过了" : "这周已经够了";
    return { id: h.id, open, title: h.title + " · " + state };
  });
  const open = dots.filter((d) => d.open).length;
  return { done: habits.length - open, total: habits.length, left: open ? "还有 " + open + " 个没打" : "今天的都齐了", dots };
}

export function tickTitle(h: Habit, today: TimeInput): string {
  const t = dailyTarget(h);
  const c = checkInsOn(h, today);
  if (t > 1) return c >= t ? "今天打满 " + t + " 次了,Ctrl+点减一次" : "今天 " + c + "/" + t + ",点一下加一次";
  return c > 0 ? "今天打过了,点一下取消" : "今天打卡";
}

export function habitStatus(h: Habit, today: TimeInput): string[] {
  const t = dailyTarget(h);
  const c = checkInsOn(h, today);
  if (h.cadence.per === "week") {
    const p = periodProgress(h, today);
    return [p.satisfied ? "这周够了 · " + p.done + " 次" : "这周 " + p.done + " / " + p.need + " 次", c > 0 ? "今天打过了" : "今天没打"];
  }
  if (t > 1) return [c >= t ? "今天打满了 · " + c + " 次" : "今天 " + c + " / " + t + " 次"];
  return [c > 0 ? "今天打过了" : "今天还没打卡"];
}

export function streakText(h: Habit, streak: { current: number; longest: number }): string {
  const unit = h.cadence.per === "week" ? " 周" : " 天";
  if (streak.current >= 1)
    return (h.cadence.per === "week" ? "连着 " + streak.current + " 周达标" : "连着 " + streak.current + " 天") + (streak.longest > streak.current ? " · 最长 " + streak.longest + unit : "");
  if (streak.longest >= 2) return "断了 · 最长 " + streak.longest + unit;
  return "";
}

export type CheckInDecision = "add" | "minus" | "full" | "periodFull" | "none";

export function checkInDecision(h: Habit, day: TimeInput, minus: boolean): CheckInDecision {
  const t = dailyTarget(h);
  const c = checkInsOn(h, day);
  if ((t > 1 && minus) || (t === 1 && (c > 0 || minus))) return c > 0 ? "minus" : "none";
  if (c >= t) return "full";
  if (periodProgress(h, day).satisfied) return "periodFull";
  return "add";
}

export function fullText(n: number, day?: string): string {
  return (day ? md(day) + " " : "今天") + "已打满 " + n + " 次;Ctrl+点一下减一次";
}

export function periodFullText(h: Habit): string {
  return "这" + (h.cadence.per === "week" ? "周" : "天") + "已经打满 " + Math.max(1, h.cadence.times) + " 次了 —— 再打一次不算数";
}

const WEEKDAY = "日一二三四五六";

export interface WeekCell {
  day: string;
  future: boolean;
  count: number;
  label: string;
  title: string;
}

/** The 7 days of the week holding today, from the week-start preference (0 Sunday, else Monday). */
export function weekCells(h: Habit, today: TimeInput, weekStart = 1): WeekCell[] {
  const start = dayjs(weekStartOf(today, weekStart));
  const t = dailyTarget(h);
  const todayKey = dayKey(today);
  return Array.from({ length: 7 }, (_, i) => {
    const d = start.add(i, "day");
    const day = dayKey(d);
    const c = checkInsOn(h, day);
    const future = day > todayKey;
    let title: string;
    if (future && c === 0) title = md(d) + " 还没到";
    else if (t > 1) title = md(d) + " · " + c + "/" + t + " 次" + (c >= t ? " 已打满" : " 点一下加一次") + (c > 0 ? ";Ctrl+点 / 右键减一次" : "");
    else title = md(d) + (c > 0 ? " · 已打卡,点一下取消" : "");
    return { day, future, count: c, label: t > 1 ? c + "/" + t : WEEKDAY[d.day()], title };
  });
}

/** The heat map: 8 weeks of days, column by column, ending with the current week. */
export function heatDays(h: Habit, today: TimeInput, weekStart = 1): { day: string; on: boolean; future: boolean; title: string }[] {
  const end = dayjs(weekStartOf(today, weekStart)).add(6, "day");
  const todayKey = dayKey(today);
  return Array.from({ length: 56 }, (_, i) => {
    const d = end.subtract(55 - i, "day");
    const day = dayKey(d);
    return { day, on: checkInsOn(h, day) > 0, future: day > todayKey, title: md(d) };
  });
}

export const DRAG_START_PX = 4;

/** The card a dragged goal goes before: the first other card whose middle lies below the pointer, else none (the end). */
export function dropBefore(cards: readonly { id: string; top: number; height: number }[], dragged: string, y: number): string | undefined {
  return cards.find((c) => c.id !== dragged && y < c.top + c.height / 2)?.id;
}

/** A press that may start a drag: not on a button, input, text area or link. */
export function startsDrag(target: Element | null): boolean {
  return !target?.closest("button, input, textarea, a, select");
}
