// The morning brief and the evening review texts.
import { dayjs, dayKey } from "../dates";
import type { ScheduleEvent, Todo } from "../records";
import { occurrencesOn } from "../recurrence";
import { isCompleted, todayTodoBatch } from "../todos";

export interface BriefContent {
  title: string;
  body: string;
}

export function morningBrief(
  nickname: string,
  events: readonly ScheduleEvent[],
  todos: readonly Todo[],
  weatherLine = "",
  now: number = Date.now(),
): BriefContent {
  const occ = occurrencesOn(events, now);
  const batch = todayTodoBatch(todos, now);
  const greeting = "早," + (nickname.trim() || "你好") + "。";
  const timed = occ.filter((o) => !o.event.allDay);
  const allDay = occ.filter((o) => o.event.allDay);
  let title: string;
  if (occ.length === 0) title = greeting + "今天没有安排。";
  else if (timed.length) {
    const first = timed[0]!;
    const earliest = dayjs(first.startAt).format("HH:mm") + " " + first.event.title;
    title = occ.length === 1 ? greeting + "今天 1 件事," + earliest + "。" : greeting + "今天 " + occ.length + " 件事,最早 " + earliest + "。";
  } else title = greeting + "今天 " + occ.length + " 件事。";
  const at = (o: (typeof occ)[number]) => (o.event.location ? " · " + o.event.location : "");
  const all = [
    ...allDay.map((o) => "全天" + "  " + o.event.title + at(o)),
    ...timed.map((o) => dayjs(o.startAt).format("HH:mm") + "  " + o.event.title + at(o)),
  ];
  const lines = all.slice(0, 3);
  if (all.length > 3) lines.push("还有 " + (all.length - 3) + " 件");
  const last = [weatherLine, batch.length ? batch.length + " 条待办" : ""].filter(Boolean).join(" · ");
  if (last) lines.push(last);
  return { title, body: lines.join("\n") };
}

export interface ReviewContent {
  text: string;
  undone: number;
}

export function eveningReview(
  _events: readonly ScheduleEvent[],
  todos: readonly Todo[],
  now: number = Date.now(),
): ReviewContent {
  const today = dayKey(now);
  const done = todos.filter((t) => isCompleted(t) && !!t.doneAt && dayKey(t.doneAt) === today).length;
  const left = todayTodoBatch(todos, now).length;
  const total = done + left;
  if (total === 0) return { text: "今天没有待办到期。", undone: 0 };
  const text =
    "今天完成 " + done + "/" + total + " 项待办。" + (left > 0 ? "还有 " + left + " 条未完成,要顺延到明天吗?" : "全部清完,漂亮。");
  return { text, undone: left };
}

export interface GreetingContent {
  greeting: string;
  events: string[];
  todos: string[];
}

/** The brief rule's card: a greeting line, the first four occurrences and the first four open to-dos. */
export function greetingCard(nickname: string, events: readonly ScheduleEvent[], todos: readonly Todo[], now: number = Date.now()): GreetingContent {
  const occ = occurrencesOn(events, now);
  const open = todos.filter((t) => !t.done);
  const greeting = "早," + (nickname.trim() || "你好") + "。今天 " + occ.length + " 件事" + (open.length ? ",另有待办 " + open.length + " 条" : "") + "。";
  return {
    greeting,
    events: occ.slice(0, 4).map((o) => dayjs(o.startAt).format("HH:mm") + " " + o.event.title),
    todos: open.slice(0, 4).map((t) => t.title),
  };
}
