// One typed line into a to-do draft (no model), the mini bar's chat-or-to-do choice, and the
// date, time and repeat spans marked under an input while the user types.
import { dayjs, type Dayjs } from "../dates";
import {
  PERIOD_HOURS,
  REMIND_PREFIX_RE,
  REPEAT_WORDS_RE,
  cleanTitle,
  parseClock,
  parseDay,
  parseRepeat,
  type HourMinute,
  type Span,
} from "../quickAdd";

export const ONLY_TIME_TEXT = "这条只有时间,没说要做什么";

export interface TodoLineDraft {
  kind: "todo";
  title: string;
  dueAt?: string;
  endAt?: string;
  allDay?: boolean;
}

export interface LineDraftResult {
  draft: TodoLineDraft;
  onlyTime: boolean;
}

export type MiniLineResult = { kind: "talk"; carry: string } | ({ kind: "todo" } & LineDraftResult);

export type HighlightKind = "repeat" | "date" | "clock";
export interface HighlightSpan {
  start: number;
  end: number;
  kind: HighlightKind;
}
export type HighlightEntry = "chat" | "mini" | "list";

const QUESTION_END_RE = /(?:吗|呢|\?|？)\s*$/;
const QUESTION_WORD_RE = /什么|谁|怎么|怎样|如何|多少|哪|为什么|是否|有没有|能不能|行不行/;
const CHAT_PREFIX_RE = /^[:：]\s*/;
const FILLER_RE = /[\s,，。.、]/g;

export function isQuestion(text: string): boolean {
  return QUESTION_END_RE.test(text) || QUESTION_WORD_RE.test(text);
}

function hasRepeatWord(text: string): boolean {
  return new RegExp(REPEAT_WORDS_RE.source, "i").test(text);
}

function at(day: Dayjs, hm: HourMinute): Dayjs {
  return day.hour(hm.hour).minute(hm.minute).second(0).millisecond(0);
}

export function quickTodoOrTalk(text: string): LineDraftResult {
  const whole = text.trim();
  const question = isQuestion(whole);
  if (question || hasRepeatWord(whole)) {
    const onlyTime = question
      ? whole === ""
      : whole.replace(new RegExp(REPEAT_WORDS_RE.source, "gi"), "").replace(FILLER_RE, "") === "";
    return { draft: { kind: "todo", title: whole }, onlyTime };
  }
  const line = whole.replace(REMIND_PREFIX_RE, "");
  const day = parseDay(line);
  const clock = parseClock(day.rest, { date: day });
  const cleaned = cleanTitle(clock.rest);
  const draft: TodoLineDraft = { kind: "todo", title: cleaned || whole };
  const base = (day.day ?? dayjs().startOf("day")).second(0).millisecond(0);
  const periodHour = clock.period ? PERIOD_HOURS[clock.period] : undefined;

  if (day.endDay && !clock.time && periodHour === undefined) {
    draft.dueAt = base.startOf("day").toISOString();
    draft.endAt = day.endDay.startOf("day").add(1, "day").toISOString();
    draft.allDay = true;
    return { draft, onlyTime: cleaned === "" };
  }
  let due: Dayjs | undefined;
  if (clock.time) {
    due = at(base, clock.time);
    if (clock.end && !day.endDay) {
      const end = at(base, clock.end);
      if (end.isAfter(due)) draft.endAt = end.toISOString();
    }
  } else if (periodHour !== undefined) due = at(base, { hour: periodHour, minute: 0 });
  else if (day.explicit) due = at(base, { hour: 21, minute: 0 });
  if (due) {
    draft.dueAt = due.toISOString();
    if (day.endDay) draft.endAt = at(day.endDay, clock.end ?? { hour: due.hour(), minute: due.minute() }).toISOString();
  }
  return { draft, onlyTime: cleaned === "" };
}

export function miniInputIntent(text: string): MiniLineResult {
  const trimmed = text.trim();
  const prefix = CHAT_PREFIX_RE.exec(trimmed);
  if (prefix) return { kind: "talk", carry: trimmed.slice(prefix[0].length) };
  return { kind: "todo", ...quickTodoOrTalk(text) };
}

/**
 * A working text with, for each of its characters, the original range it stands for; cutting
 * spans replaces each by one blank that stands for everything it replaced.
 */
interface Mapped {
  text: string;
  from: number[];
  to: number[];
}

function mapped(text: string, offset: number): Mapped {
  const from = Array.from({ length: text.length }, (_, i) => offset + i);
  return { text, from, to: from.map((f) => f + 1) };
}

function cutMapped(m: Mapped, spans: readonly Span[]): Mapped {
  const out: Mapped = { text: "", from: [], to: [] };
  let pos = 0;
  for (const s of [...spans].sort((a, b) => a.start - b.start)) {
    if (s.start < pos || s.end <= s.start) continue;
    out.text += m.text.slice(pos, s.start) + " ";
    out.from.push(...m.from.slice(pos, s.start), m.from[s.start]);
    out.to.push(...m.to.slice(pos, s.start), m.to[s.end - 1]);
    pos = s.end;
  }
  out.text += m.text.slice(pos);
  out.from.push(...m.from.slice(pos));
  out.to.push(...m.to.slice(pos));
  return out;
}

function back(m: Mapped, s: Span, kind: HighlightKind): HighlightSpan | null {
  if (s.end <= s.start || s.start >= m.from.length) return null;
  return { start: m.from[s.start], end: m.to[Math.min(s.end, m.to.length) - 1], kind };
}

function trimSpan(text: string, s: HighlightSpan): HighlightSpan | null {
  let { start, end } = s;
  while (start < end && /\s/.test(text[start])) start++;
  while (end > start && /\s/.test(text[end - 1])) end--;
  return end > start ? { ...s, start, end } : null;
}

function analyse(original: string, offset: number, body: string, entry: "chat" | "list"): HighlightSpan[] {
  const lead = REMIND_PREFIX_RE.exec(body)?.[0].length ?? 0;
  let m = mapped(body.slice(lead), offset + lead);
  const spans: HighlightSpan[] = [];
  if (entry === "chat") {
    const rep = parseRepeat(m.text);
    for (const s of rep.spans) {
      const hit = back(m, s, "repeat");
      if (hit) spans.push(hit);
    }
    m = cutMapped(m, rep.spans);
  }
  const day = parseDay(m.text);
  if (day.span) {
    const hit = back(m, day.span, "date");
    if (hit) spans.push(hit);
    m = cutMapped(m, [day.span]);
  }
  const clock = parseClock(m.text, { date: day });
  for (const s of clock.spans) {
    const hit = back(m, s, "clock");
    if (hit) spans.push(hit);
  }
  return spans
    .sort((a, b) => a.start - b.start)
    .map((s) => trimSpan(original, s))
    .filter((s): s is HighlightSpan => s !== null);
}

export function timeHighlightSpans(text: string, entry: HighlightEntry): HighlightSpan[] {
  const trimmed = text.trim();
  if (!trimmed) return [];
  const lead = text.length - text.trimStart().length;
  if (entry === "mini") {
    const prefix = CHAT_PREFIX_RE.exec(trimmed);
    if (prefix) return analyse(text, lead + prefix[0].length, trimmed.slice(prefix[0].length), "chat");
    entry = "list";
  }
  if (entry === "list") {
    if (isQuestion(trimmed) || hasRepeatWord(trimmed)) return [];
    if (!quickTodoOrTalk(trimmed).draft.dueAt) return [];
    return analyse(text, lead, trimmed, "list");
  }
  return analyse(text, lead, trimmed, "chat");
}
