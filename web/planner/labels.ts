// Repeat labels shown in the views and by the assistant.
import { dayjs } from "./dates";
import type { RepeatCustom, ScheduleEvent } from "./records";

export const REPEAT_LABEL = {
  daily: "每天",
  weekdays: "工作日",
  weekly: "每周",
  monthly: "每月",
  custom: "自定义",
} as const;

const WEEKDAY_NAMES = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];

export function customRepeatLabel(rule: RepeatCustom | undefined, start: string): string {
  if (!rule) return REPEAT_LABEL.custom;
  const s = dayjs(start);
  let suffix = "";
  if (rule.until?.kind === "date") suffix = " · 到 " + dayjs(rule.until.date).format("M月D日");
  else if (rule.until?.kind === "count") suffix = " · 共 " + rule.until.count + " 次";
  const every = rule.every ?? 1;
  if (rule.unit === "month") {
    const head = every === 1 ? "每月" : "每 " + every + " 个月";
    const day = rule.monthDay === -1 ? "最后一天" : " " + (rule.monthDay ?? s.date()) + " 号";
    return head + "的" + day + suffix;
  }
  const head = every === 1 ? "每周" : "每 " + every + " 周";
  const days = rule.weekdays?.length ? [...new Set(rule.weekdays)].sort((a, b) => a - b) : [s.day()];
  return head + "的" + days.map((d) => WEEKDAY_NAMES[d]).join("、") + suffix;
}

export function repeatLabelOf(ev: Pick<ScheduleEvent, "repeat" | "repeatCustom" | "startAt">): string {
  if (!ev.repeat || ev.repeat === "none") return "不重复";
  if (ev.repeat === "custom") return customRepeatLabel(ev.repeatCustom, ev.startAt);
  return REPEAT_LABEL[ev.repeat] ?? "不重复";
}
