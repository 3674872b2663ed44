// Small view functions every planner view shares: day labels, week start, periods, popover place.
import { useLayoutEffect, useState } from "react";
import { dayjs, formatSpan, type TimeInput } from "../dates";
import type { Priority, Todo } from "../records";
import { isTodoOverdue } from "../todos";
import type { Scale } from "./layout";

const WEEKDAY_SHORT = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];
const RELATIVE = new Map<number, string>([
  [0, "今天"],
  [1, "明天"],
  [2, "后天"],
  [-1, "昨天"],
]);

export function relativeDayLabel(time: TimeInput, now: TimeInput, withoutWeekday = false): string {
  const t = dayjs(time);
  const n = dayjs(now);
  const diff = t.startOf("day").diff(n.startOf("day"), "day");
  const word = RELATIVE.get(diff);
  if (word) return word;
  const date = (t.year() === n.year() ? "" : t.year() + " 年 ") + (t.month() + 1) + " 月 " + t.date() + " 日";
  return withoutWeekday ? date : date + " " + WEEKDAY_SHORT[t.day()];
}

export function todoTimeLabel(todo: Todo, withoutWeekday = false, now: TimeInput = Date.now()): string {
  if (!todo.dueAt) return "没定日期";
  if (todo.endAt) return formatSpan(todo.dueAt, todo.endAt, !!todo.allDay);
  const day = relativeDayLabel(todo.dueAt, now, withoutWeekday);
  if (todo.allDay) return day;
  const clock = dayjs(todo.dueAt).format("HH:mm");
  const nowMs = dayjs(now).valueOf();
  if (isTodoOverdue(todo, nowMs) && dayjs(todo.dueAt).isSame(dayjs(now), "day"))
    return day + " 逾期 · " + clock + " 前";
  return day + " " + clock;
}

/** The first day of the week holding `day`: weekStart 0 is Sunday, anything else Monday. */
export function weekStartOf(day: TimeInput, weekStart: number): string {
  const d = dayjs(day).startOf("day");
  const first = weekStart === 0 ? 0 : 1;
  return d.subtract((d.day() - first + 7) % 7, "day").format("YYYY-MM-DD");
}

export function priorityLevel(priority: Priority | string | undefined): "3" | "2" | "1" | undefined {
  return priority === "high" ? "3" : priority === "mid" ? "2" : priority === "low" ? "1" : undefined;
}

export function tagColorClass(tag: string, allTags: readonly string[]): string {
  return "tc-" + (Math.max(0, allTags.indexOf(tag)) % 4);
}

export interface Rect {
  left: number;
  top: number;
  bottom: number;
}
export interface Size {
  width: number;
  height: number;
}

export function placePopover(anchor: Rect, popover: Size, viewport: Size): { left: number; top: number } {
  const left = Math.max(8, Math.min(anchor.left, viewport.width - popover.width - 8));
  const top =
    anchor.bottom + popover.height + 8 > viewport.height
      ? Math.max(8, anchor.top - popover.height - 6)
      : anchor.bottom + 6;
  return { left, top };
}

export const NAV_LABELS: Record<Scale, [string, string, string]> = {
  day: ["上一天", "今天", "下一天"],
  week: ["上一周", "本周", "下一周"],
  month: ["上个月", "本月", "下个月"],
};

/** Whether the period shown around `anchor` holds today. */
export function periodHoldsToday(anchor: string, scale: Scale, now: TimeInput, weekStart: number): boolean {
  const a = dayjs(anchor);
  const n = dayjs(now);
  if (scale === "day") return a.isSame(n, "day");
  if (scale === "week") return weekStartOf(a, weekStart) === weekStartOf(n, weekStart);
  return a.isSame(n, "month");
}

export function periodLabel(anchor: string, scale: Scale, now: TimeInput, weekStart: number): string {
  const a = dayjs(anchor);
  const year = dayjs(now).year();
  if (scale === "month") return a.format("YYYY年M月");
  if (scale === "day")
    return (a.year() === year ? "" : a.year() + "年") + a.format("M月D日") + " " + WEEKDAY_SHORT[a.day()];
  const first = dayjs(weekStartOf(a, weekStart));
  const last = first.add(6, "day");
  const withYear = first.year() !== last.year() || first.year() !== year;
  const f = withYear ? "YYYY年M月D日" : "M月D日";
  return first.format(f) + " – " + last.format(f);
}

/** Keeps a popover placed under its anchor as the popover or the window changes size. */
export function usePopoverPosition(
  anchor: HTMLElement | null,
  popover: HTMLElement | null,
): { left: number; top: number } | null {
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    if (!anchor || !popover) return;
    const place = () => {
      const a = anchor.getBoundingClientRect();
      setPos(
        placePopover(
          a,
          { width: popover.offsetWidth, height: popover.offsetHeight },
          { width: window.innerWidth, height: window.innerHeight },
        ),
      );
    };
    place();
    const ro = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(place);
    ro?.observe(popover);
    window.addEventListener("resize", place);
    return () => {
      ro?.disconnect();
      window.removeEventListener("resize", place);
    };
  }, [anchor, popover]);
  return pos;
}
