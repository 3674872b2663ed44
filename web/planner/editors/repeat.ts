// The repeat editor's state: presets, the custom rule, its summary and the next occurrences.
import { dayjs, dayKey } from "../dates";
import { customRepeatLabel } from "../labels";
import type { RepeatCustom, RepeatKind, RepeatUntil, ScheduleEvent } from "../records";
import { occursOnDay } from "../recurrence";

export interface RepeatState {
  off: boolean;
  monthly: boolean;
  every: number;
  weekdays: number[];
  monthDay: number;
  until: RepeatUntil;
}

export type RepeatPreset = "none" | "daily" | "weekdays" | "weekly" | "monthly" | "custom";

export const WEEKDAY_CHAR = ["日", "一", "二", "三", "四", "五", "六"];
const ALL_DAYS = [0, 1, 2, 3, 4, 5, 6];
const WORKDAYS = [1, 2, 3, 4, 5];

export function repeatStateOf(
  repeat: RepeatKind | undefined,
  custom: RepeatCustom | undefined,
  firstAt: string,
): RepeatState {
  const f = dayjs(firstAt);
  const base: RepeatState = {
    off: false,
    monthly: false,
    every: 1,
    weekdays: [f.day()],
    monthDay: f.date(),
    until: { kind: "forever" },
  };
  switch (repeat ?? "none") {
    case "none":
      return { ...base, off: true };
    case "daily":
      return { ...base, weekdays: [...ALL_DAYS] };
    case "weekdays":
      return { ...base, weekdays: [...WORKDAYS] };
    case "weekly":
      return base;
    case "monthly":
      return { ...base, monthly: true, weekdays: [] };
    default: {
      if (!custom) return base;
      return {
        off: false,
        monthly: custom.unit === "month",
        every: custom.every || 1,
        weekdays: custom.weekdays?.length ? [...custom.weekdays] : [f.day()],
        monthDay: custom.monthDay ?? f.date(),
        until: custom.until ?? { kind: "forever" },
      };
    }
  }
}

const sameSet = (a: readonly number[], b: readonly number[]) => {
  const x = [...new Set(a)].sort();
  const y = [...new Set(b)].sort();
  return x.length === y.length && x.every((v, i) => v === y[i]);
};

export function repeatPresetOf(s: RepeatState, firstAt: string): RepeatPreset {
  if (s.off) return "none";
  const f = dayjs(firstAt);
  if (s.every !== 1 || s.until.kind !== "forever") return "custom";
  if (s.monthly) return s.monthDay === f.date() ? "monthly" : "custom";
  if (sameSet(s.weekdays, ALL_DAYS)) return "daily";
  if (sameSet(s.weekdays, WORKDAYS)) return "weekdays";
  if (sameSet(s.weekdays, [f.day()])) return "weekly";
  return "custom";
}

export interface RepeatRule {
  repeat: RepeatKind;
  custom?: RepeatCustom;
}

export function repeatRuleOf(s: RepeatState, firstAt: string): RepeatRule {
  const preset = repeatPresetOf(s, firstAt);
  if (preset === "none") return { repeat: "none" };
  if (preset !== "custom") return { repeat: preset };
  if (s.monthly)
    return {
      repeat: "custom",
      custom: { unit: "month", every: s.every, weekdays: [], until: s.until, monthDay: s.monthDay },
    };
  const weekdays = s.weekdays.length ? [...new Set(s.weekdays)].sort((a, b) => a - b) : [dayjs(firstAt).day()];
  return { repeat: "custom", custom: { unit: "week", every: s.every, weekdays, until: s.until } };
}

/** The warning for month days some months lack. */
export function monthDayWarning(monthDay: number): string | null {
  if (monthDay === 31) return "2、4、6、9、11 月没有 31 号,那几个月直接跳过,不挪到月底。";
  if (monthDay === 30) return "2 月没有 30 号,2 月直接跳过,不挪到月底。";
  if (monthDay === 29) return "平年的 2 月没有 29 号,那些年 2 月直接跳过(闰年正常)。";
  return null;
}

/** The next `count` days (from today on) the rule occurs on, tested up to 400 days ahead. */
export function nextOccurrenceDays(rule: RepeatRule, firstAt: string, today: string, count = 2): string[] {
  const probe = {
    id: "probe",
    title: "",
    startAt: firstAt,
    remindBeforeMin: 0,
    repeat: rule.repeat,
    repeatCustom: rule.custom,
    activity: [],
  } as ScheduleEvent;
  const out: string[] = [];
  const from = dayjs(today).startOf("day");
  for (let i = 0; i < 400 && out.length < count; i++) {
    const day = from.add(i, "day");
    if (occursOnDay(probe, day.toDate())) out.push(dayKey(day));
  }
  return out;
}

/** The summary line under the controls. */
export function repeatSummary(s: RepeatState, firstAt: string, today: string): string {
  if (s.off) return "不重复";
  const rule = repeatRuleOf(s, firstAt);
  const f = dayjs(firstAt);
  let text: string;
  switch (rule.repeat) {
    case "custom":
      text = customRepeatLabel(rule.custom, firstAt);
      break;
    case "monthly":
      text = "每月 " + f.date() + " 号";
      break;
    case "daily":
      text = "每天";
      break;
    case "weekdays":
      text = "每个工作日(周一至周五)";
      break;
    default:
      text = "每周" + WEEKDAY_CHAR[f.day()];
  }
  const next = nextOccurrenceDays(rule, firstAt, today);
  if (next.length) text += " · 下一次 " + next.map((d) => dayjs(d).format("M月D日")).join(" · 之后 ");
  return text;
}
