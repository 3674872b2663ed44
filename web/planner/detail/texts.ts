// Texts of the detail panels: time left, lengths, statuses and pomodoro progress.
import { dayjs } from "../dates";

const MIN_MS = 60_000;

/** "还有 N 分钟" under an hour, whole hours under 48 hours, else calendar days. */
export function timeLeftText(due: number, now: number): string {
  const ms = due - now;
  if (ms < 60 * MIN_MS) return "还有 " + Math.max(1, Math.floor(ms / MIN_MS)) + " 分钟";
  if (ms < 48 * 60 * MIN_MS) return "还有 " + Math.floor(ms / (60 * MIN_MS)) + " 小时";
  return "还有 " + dayjs(due).startOf("day").diff(dayjs(now).startOf("day"), "day") + " 天";
}

/** "45 分钟", "1.5 小时", "2 小时". */
export function durationText(minutes: number): string {
  if (minutes < 60) return minutes + " 分钟";
  const h = Math.round((minutes / 60) * 10) / 10;
  return h + " 小时";
}

export function pomoProgressText(done: number, estimate: number | undefined): string {
  return estimate ? "已做 " + done + " / 预估 " + estimate : "已做 " + done;
}

export function pomoEstimateText(running: boolean, index: number, estimate: number | undefined): string {
  if (!estimate) return "";
  return running ? "第 " + (index + 1) + " 个 · 预估 " + estimate : pomoProgressText(index, estimate);
}

export type EventStatus = "已完成" | "进行中" | "全天" | "已结束" | "未开始";

export function eventStatusOf(
  o: { done: boolean; allDay: boolean; start: number; end?: number },
  now: number,
): EventStatus {
  if (o.done) return "已完成";
  if (!o.allDay && o.end !== undefined && o.start < now && now < o.end) return "进行中";
  if (o.allDay) return "全天";
  if (o.start < now) return "已结束";
  return "未开始";
}

export const LEAD_OPTIONS: readonly { value: number; label: string }[] = [0, 5, 10, 15, 30, 60].map((n) => ({
  value: n,
  label: n === 0 ? "准时提醒" : "提前 " + n + " 分钟",
}));
