// The confirmation card's texts and the final draft it builds from its form.
import type { Draft } from "../draft";
import { dayjs } from "../../planner/dates";
import { repeatLabelOf } from "../../planner/labels";

export const DRAFT_LABELS: Record<Draft["kind"], string> = { event: "日程", todo: "待办", reminder: "提醒", memory: "记忆" };
export const LEAD_OPTIONS = [0, 5, 10, 15, 30, 60];
export const REPEAT_OPTIONS = ["none", "daily", "weekdays", "weekly", "monthly"] as const;
const WEEK = ["日", "一", "二", "三", "四", "五", "六"];
const PRIORITY: Record<string, string> = { high: "高", mid: "中", low: "低" };

const withWeekday = (at: string) => {
  const d = dayjs(at);
  return d.month() + 1 + "月" + d.date() + "日(周" + WEEK[d.day()] + ")" + d.format("HH:mm");
};

export const leadText = (n: number) => (n > 0 ? "提前 " + n + " 分钟" : "准时");
export const repeatText = (repeat: Draft["repeat"], startAt?: string) =>
  repeatLabelOf({ repeat: repeat ?? "none", startAt: startAt ?? new Date().toISOString() } as never);

export function summaryRows(d: Draft): [string, string][] {
  if (d.kind === "memory") return [["内容", d.title]];
  if (d.kind === "todo") {
    return [
      ["标题", d.title],
      ["截止", d.dueAt ? withWeekday(d.dueAt) + " 前" : "未安排"],
      ["优先级", PRIORITY[d.priority ?? "mid"]],
    ];
  }
  const time = d.startAt ? withWeekday(d.startAt) + (d.endAt ? "–" + dayjs(d.endAt).format("HH:mm") : "") : "未安排";
  return [
    ["标题", d.title],
    ["时间", time],
    ...(d.location ? ([["地点", d.location]] as [string, string][]) : []),
    ["提醒", leadText(d.remindBeforeMin ?? 0)],
    ["重复", repeatText(d.repeat, d.startAt)],
  ];
}

/** The one-line time of a decided card. */
export function decidedTime(d: Draft): string {
  if (d.kind === "todo") return d.dueAt ? dayjs(d.dueAt).format("M月D日 HH:mm") + " 前" : "未安排";
  if (d.kind === "event" || d.kind === "reminder") return d.startAt ? withWeekday(d.startAt) : "";
  return "";
}

export interface DraftForm {
  title: string;
  date: string;
  time: string;
  endTime: string;
  location: string;
  lead: number;
  repeat: NonNullable<Draft["repeat"]>;
  priority: NonNullable<Draft["priority"]>;
}

export function formOf(d: Draft): DraftForm {
  const at = d.kind === "todo" ? d.dueAt : d.startAt;
  return {
    title: d.title,
    date: at ? dayjs(at).format("YYYY-MM-DD") : "",
    time: at ? dayjs(at).format("HH:mm") : "",
    endTime: d.endAt ? dayjs(d.endAt).format("HH:mm") : "",
    location: d.location ?? "",
    lead: d.remindBeforeMin ?? (d.kind === "event" ? 15 : 0),
    repeat: d.repeat ?? "none",
    priority: d.priority ?? "mid",
  };
}

const at = (date: string, time: string) => dayjs(date + "T" + time).toISOString();

export function finalDraft(d: Draft, f: DraftForm, today = dayjs().format("YYYY-MM-DD")): Draft {
  const title = f.title.trim() || d.title;
  const { ambiguous: _ambiguous, ...base } = d;
  if (d.kind === "memory") return { ...base, title };
  if (d.kind === "event") {
    const date = f.date || today;
    const out: Draft = { ...base, title, startAt: at(date, f.time || "20:00"), remindBeforeMin: f.lead, repeat: f.repeat };
    if (f.endTime) out.endAt = at(date, f.endTime);
    else delete out.endAt;
    const place = f.location.trim();
    if (place) out.location = place;
    else delete out.location;
    return out;
  }
  if (d.kind === "todo") {
    const out: Draft = { ...base, title, priority: f.priority };
    if (f.date) out.dueAt = at(f.date, f.time || "21:00");
    return out;
  }
  const out: Draft = { ...base, title };
  if (f.date) out.startAt = at(f.date, f.time || "00:00");
  return out;
}
