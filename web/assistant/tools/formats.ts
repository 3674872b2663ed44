// Display formats shared by the tools' result texts and receipt cards, in the user's zone.
import { dayjs, type Dayjs } from "../../planner/dates";
import type { Priority, RepeatCustom } from "../../planner/records";

const WEEKDAYS = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];

export type ZoneFaultSink = (zone: string, place: string) => void;

const reportedZones = new Set<string>();

/**
 * The instant in `zone`; a zone the platform does not know gives the local clock's values,
 * reported once per zone and place.
 */
export function inZone(
  t: string | number | Date,
  zone: string | undefined,
  place: string,
  report?: ZoneFaultSink,
): Dayjs {
  if (!zone) return dayjs(t);
  try {
    return dayjs(t).tz(zone);
  } catch {
    const key = zone + "|" + place;
    if (!reportedZones.has(key)) {
      reportedZones.add(key);
      try {
        report?.(zone, place);
      } catch {
        /* a telemetry fault never stops formatting */
      }
    }
    return dayjs(t);
  }
}

const wd = (d: Dayjs) => WEEKDAYS[d.day()];

/** "MM-DD HH:mm", or "MM-DD" for all-day items. */
export function shortTime(d: Dayjs, allDay = false): string {
  return allDay ? d.format("MM-DD") : d.format("MM-DD HH:mm");
}

/** The card's time: one day, crossing days, all-day, or a to-do's deadline. */
export function cardTime(start: Dayjs, end?: Dayjs, allDay = false): string {
  const day = (d: Dayjs) => d.format("M月D日") + " " + wd(d);
  if (allDay) {
    if (!end) return day(start);
    const last = end.subtract(1, "millisecond");
    return last.isAfter(start, "day") ? day(start) + " – " + last.format("M月D日") : day(start);
  }
  const head = day(start) + " " + start.format("HH:mm");
  if (!end) return head;
  return head + " – " + (end.isSame(start, "day") ? end.format("HH:mm") : end.format("M月D日 HH:mm"));
}

export function deadlineTime(due: Dayjs, allDay = false): string {
  return due.format("M月D日") + " " + wd(due) + (allDay ? " 之前" : " " + due.format("HH:mm") + " 前");
}

/** 今天/明天/后天/昨天/还有 N 天/N 天前, counted in calendar days of the same zone. */
export function relativeDay(t: Dayjs, now: Dayjs): string {
  const diff = t.startOf("day").diff(now.startOf("day"), "day");
  if (diff === 0) return "今天";
  if (diff === 1) return "明天";
  if (diff === 2) return "后天";
  if (diff === -1) return "昨天";
  return diff > 0 ? "还有 " + diff + " 天" : -diff + " 天前";
}

export function durationText(minutes: number): string {
  if (minutes < 60) return Math.round(minutes) + " 分钟";
  const hours = minutes / 60;
  return (Number.isInteger(hours) ? String(hours) : hours.toFixed(1)) + " 小时";
}

export function leadText(min: number): string {
  return min === 0 ? "准时" : "提前 " + min + " 分钟";
}

export const PRIORITY_LABELS: Record<Priority, string> = { high: "高", mid: "中", low: "低" };

/** A custom rule read out: "每 2 周 · 周一、周三", "每月最后一天", "… · 到 3月1日", "… · 共 5 次". */
export function customRuleText(rule: RepeatCustom, start: Dayjs): string {
  const every = rule.every ?? 1;
  let head: string;
  if (rule.unit === "month") {
    const unit = every === 1 ? "每月" : "每 " + every + " 个月 ";
    head =
      unit + (rule.monthDay === -1 ? "最后一天" : (every === 1 ? " " : "") + (rule.monthDay ?? start.date()) + " 号");
  } else {
    const days = rule.weekdays?.length ? [...new Set(rule.weekdays)].sort((a, b) => a - b) : [start.day()];
    if (every === 1 && days.length === 7) head = "每天";
    else if (every === 1 && days.join() === "1,2,3,4,5") head = "工作日";
    else head = (every === 1 ? "每周" : "每 " + every + " 周") + " · " + days.map((d) => WEEKDAYS[d]).join("、");
  }
  if (rule.until?.kind === "date") head += " · 到 " + dayjs(rule.until.date).format("M月D日");
  else if (rule.until?.kind === "count") head += " · 共 " + rule.until.count + " 次";
  return head;
}
