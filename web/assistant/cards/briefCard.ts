// What a brief card in the chat shows: the morning's plan for today and the evening's tally.
import { dayjs, dayKey } from "../../planner/dates";
import type { ScheduleEvent, Todo } from "../../planner/records";
import { isDoneOn, occurrencesOn } from "../../planner/recurrence";
import { isCompleted, isTodoOverdue, todayTodoBatch } from "../../planner/todos";

export const BRIEF_TITLES: Record<string, string> = { morning: "早安简报", review: "晚间回顾" };
export const DEFAULT_TIMES: Record<string, string> = { morning: "07:30", review: "22:30" };

const STRIP_FROM = 6;
const STRIP_HOURS = 18;
const NO_END_MIN = 45;
export const STRIP_MARKS = [8, 12, 16, 20];

/** Share (0-100) of the 06:00-24:00 strip at a time of `day`, clamped to the strip. */
export function stripAt(t: number, day: number): number {
  const from = dayjs(day).startOf("day").add(STRIP_FROM, "hour").valueOf();
  const pct = ((t - from) / (STRIP_HOURS * 3_600_000)) * 100;
  return Math.min(100, Math.max(0, pct));
}

export interface MorningCard {
  headline: string;
  blocks: { left: number; width: number; done: boolean }[];
  nowAt: number;
  events: { time: string; title: string; location: string }[];
  overdue: number;
  todos: number;
}

export function morningCard(nickname: string, events: readonly ScheduleEvent[], todos: readonly Todo[], now: number): MorningCard {
  const occ = occurrencesOn(events, now);
  const due = todayTodoBatch(todos, now);
  const headline =
    "早上好," + (nickname.trim() || "你好") + "。今天 " + occ.length + " 件事" + (due.length ? ",另有待办 " + due.length + " 条" : "") + ":";
  const blocks = occ.map((o) => {
    const start = Date.parse(o.startAt);
    const end = o.endAt ? Date.parse(o.endAt) : start + NO_END_MIN * 60_000;
    const left = stripAt(start, now);
    return { left, width: Math.max(0, stripAt(end, now) - left), done: isDoneOn(o.event, o.startAt) };
  });
  return {
    headline,
    blocks,
    nowAt: stripAt(now, now),
    events: occ.slice(0, 4).map((o) => ({
      time: o.event.allDay ? "全天" : dayjs(o.startAt).format("HH:mm"),
      title: o.event.title,
      location: o.event.location ?? "",
    })),
    overdue: due.filter((t) => isTodoOverdue(t, now)).length,
    todos: due.length,
  };
}

export interface ReviewRow {
  id: string;
  title: string;
  time: string;
  postponed: number;
}

export interface ReviewCard {
  done: ReviewRow[];
  open: ReviewRow[];
  status: string;
}

const timeOf = (iso: string | undefined, timed: boolean) => (iso && timed ? dayjs(iso).format("HH:mm") : "");

export function reviewCard(todos: readonly Todo[], now: number): ReviewCard {
  const today = dayKey(now);
  const row = (t: Todo, at: string): ReviewRow => ({ id: t.id, title: t.title, time: at, postponed: t.postponed?.length ?? 0 });
  const done = todos.filter((t) => isCompleted(t) && !!t.doneAt && dayKey(t.doneAt) === today).map((t) => row(t, timeOf(t.doneAt, true)));
  const open = todayTodoBatch(todos, now).map((t) => row(t, timeOf(t.dueAt, !t.allDay)));
  return { done, open, status: reviewStatus(done.length, open.length) };
}

/** The open to-do postponed most often (3 times or more) that this card has not yet asked about. */
export function mostPostponed(open: readonly ReviewRow[], handled: readonly string[]): ReviewRow | undefined {
  let best: ReviewRow | undefined;
  for (const r of open) if (r.postponed >= 3 && !handled.includes(r.id) && (!best || r.postponed > best.postponed)) best = r;
  return best;
}

export function reviewStatus(done: number, open: number): string {
  return done + open === 0 ? "今天没有待办" : open === 0 ? "全都做完了" : "还有 " + open + " 条没做完";
}

/** The placeholder's date: "M 月 D 日" from a "YYYY-MM-DD" day text, else "更早". */
export function placeholderDay(briefDay: string | undefined): string {
  const m = /^\d{4}-(\d{2})-(\d{2})$/.exec(briefDay ?? "");
  return m ? Number(m[1]) + " 月 " + Number(m[2]) + " 日" : "更早";
}
