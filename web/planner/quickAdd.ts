// The quick-add line parser: one line of everyday text becomes an event or to-do draft.
import { dayjs, type Dayjs } from "./dates";
import type { Draft, RepeatKind } from "./records";
import { defaultLeadMin } from "./registries";
import {
  DEADLINE_AFTER_RE,
  DEADLINE_BEFORE_RE,
  ENGLISH_PERIODS,
  EVENING_RE,
  HAO_WORDS,
  NUM,
  PERIOD_HOURS,
  PERIOD_RE,
  RANGE_WORD,
  REMIND_PREFIX_RE,
  REPEAT_WORDS_RE,
  TODO_WORDS_RE,
  parseNum,
  startsWithUnit,
} from "./quickAddWords";

export * from "./quickAddWords";

export interface Span {
  start: number;
  end: number;
}
export interface HourMinute {
  hour: number;
  minute: number;
}

/** Replaces each span by one blank. */
function cut(text: string, spans: readonly Span[]): string {
  let out = "";
  let pos = 0;
  for (const s of [...spans].sort((a, b) => a.start - b.start)) {
    if (s.start < pos) continue;
    out += text.slice(pos, s.start) + " ";
    pos = s.end;
  }
  return out + text.slice(pos);
}

// ---------------------------------------------------------------- repeat

export function parseRepeat(text: string): { repeat: RepeatKind; rest: string; spans: Span[] } {
  const t = text;
  let repeat: RepeatKind = "none";
  if (/工作日|\bevery\s+weekday\b/i.test(t)) repeat = "weekdays";
  else if (/每天|每日|\bevery\s+day\b/i.test(t)) repeat = "daily";
  else if (/每周|每星期|每礼拜|\bevery\s+(?:week|monday|tuesday|wednesday|thursday|friday|saturday|sunday|mon|tue|tues|wed|thu|thur|thurs|fri|sat|sun)\b/i.test(t))
    repeat = "weekly";
  else if (/每月|每个月|\bevery\s+month\b/i.test(t)) repeat = "monthly";
  if (repeat === "none") return { repeat, rest: text, spans: [] };
  const spans: Span[] = [];
  for (const m of t.matchAll(REPEAT_WORDS_RE)) {
    const word = m[0];
    const after = t.slice(m.index + word.length);
    if (/^每(?:周|星期|礼拜)$/.test(word) && /^[一二三四五六日天]/.test(after)) {
      spans.push({ start: m.index, end: m.index + 1 });
    } else if (/^every\s+(?!day|weekday|week|month)/i.test(word)) {
      spans.push({ start: m.index, end: m.index + /^every\s+/i.exec(word)![0].length });
    } else {
      spans.push({ start: m.index, end: m.index + word.length });
    }
  }
  return { repeat, rest: cut(text, spans), spans };
}

// ---------------------------------------------------------------- day

export interface ParsedDay {
  day?: Dayjs;
  explicit: boolean;
  rest: string;
  span?: Span;
  deadline?: boolean;
  period?: string;
  at?: HourMinute;
  endDay?: Dayjs;
  tail?: string;
  /** The day came from a relative moment ("20分钟后", "in 2 hours"). */
  relative?: boolean;
}

interface DayHit {
  index: number;
  length: number;
  day: Dayjs;
  period?: string;
  at?: HourMinute;
  endDay?: Dayjs;
  tail?: string;
  relative?: boolean;
}

type DayRule = (text: string, today: Dayjs, now: Dayjs) => DayHit | null;

const OFFSET_AFTER = "(?:以后|之后|后)";

function offsetHit(index: number, length: number, now: Dayjs, today: Dayjs, minutes?: number, days?: number): DayHit | null {
  if (days !== undefined) {
    if (!Number.isInteger(days) || days < 1 || days > 366) return null;
    return { index, length, day: today.add(days, "day"), relative: true };
  }
  if (minutes === undefined || !Number.isFinite(minutes) || minutes < 1 || minutes > 4320) return null;
  const at = now.add(minutes, "minute");
  return { index, length, day: at.startOf("day"), at: { hour: at.hour(), minute: at.minute() }, relative: true };
}

const chineseOffset: DayRule = (text, today, now) => {
  const lead = "(?<![A-Za-z0-9.])";
  const patterns: [RegExp, (m: RegExpExecArray) => [number?, number?]][] = [
    [new RegExp(lead + "(" + NUM + ")个?(半)?(?:小时|钟头)" + OFFSET_AFTER), (m) => [parseNum(m[1]) * 60 + (m[2] ? 30 : 0)]],
    [new RegExp(lead + "半个?(?:小时|钟头)" + OFFSET_AFTER), () => [30]],
    [new RegExp(lead + "(" + NUM + ")分钟" + OFFSET_AFTER), (m) => [parseNum(m[1])]],
    [new RegExp(lead + "([一三])刻钟" + OFFSET_AFTER), (m) => [m[1] === "一" ? 15 : 45]],
    [new RegExp(lead + "(" + NUM + ")(?:天|日)" + OFFSET_AFTER), (m) => [undefined, parseNum(m[1])]],
  ];
  let best: DayHit | null = null;
  for (const [re, value] of patterns) {
    const m = re.exec(text);
    if (!m) continue;
    const [minutes, days] = value(m);
    const hit = offsetHit(m.index, m[0].length, now, today, minutes, days);
    if (hit && (!best || hit.index < best.index)) best = hit;
  }
  return best;
};

const englishOffset: DayRule = (text, today, now) => {
  const m = /\bin\s+(?:(half an hour)|(a|an|\d+)\s+(minutes?|mins?|hours?|hrs?|days?))\b/i.exec(text);
  if (!m) return null;
  if (m[1]) return offsetHit(m.index, m[0].length, now, today, 30);
  const n = /^an?$/i.test(m[2]) ? 1 : Number(m[2]);
  const unit = m[3].toLowerCase();
  if (unit.startsWith("day")) return offsetHit(m.index, m[0].length, now, today, undefined, n);
  return offsetHit(m.index, m[0].length, now, today, unit.startsWith("h") ? n * 60 : n);
};

const CHINESE_DAY_WORDS: Record<string, [number, string?]> = {
  大后天: [3],
  后天: [2],
  今天: [0],
  今早: [0, "早上"],
  今晚: [0, "晚上"],
  明天: [1],
  明早: [1, "早上"],
  明晚: [1, "晚上"],
};

const chineseDayWord: DayRule = (text, today) => {
  const m = /大后天|后天|今天|今早|今晚|明天|明早|明晚/.exec(text);
  if (!m) return null;
  const [n, period] = CHINESE_DAY_WORDS[m[0]];
  return { index: m.index, length: m[0].length, day: today.add(n, "day"), period };
};

const englishDayWord: DayRule = (text, today) => {
  const m = /\b(?:(?:the\s+)?(day after tomorrow)|(tomorrow|tmrw|tmr)|(today)|(tonight))\b/i.exec(text);
  if (!m) return null;
  const n = m[1] ? 2 : m[2] ? 1 : 0;
  return { index: m.index, length: m[0].length, day: today.add(n, "day"), period: m[4] ? "晚上" : undefined };
};

function dateIfExists(y: number, month: number, d: number): Dayjs | null {
  const day = dayjs(new Date(y, month, d));
  return day.month() === ((month % 12) + 12) % 12 && day.date() === d ? day : null;
}

/** The next month/day not before today, this year and up to 8 years ahead. */
function nextMonthDay(month: number, d: number, today: Dayjs): Dayjs | null {
  if (month < 1 || month > 12 || d < 1 || d > 31) return null;
  for (let k = 0; k <= 8; k++) {
    const day = dateIfExists(today.year() + k, month - 1, d);
    if (day && !day.isBefore(today)) return day;
  }
  return null;
}

const nextMonthDate: DayRule = (text, today) => {
  const m = new RegExp("下个?月(" + NUM + ")(?:日|号)").exec(text);
  if (!m) return null;
  const next = today.startOf("month").add(1, "month");
  const day = dateIfExists(next.year(), next.month(), parseNum(m[1]));
  return day ? { index: m.index, length: m[0].length, day } : null;
};

const chineseDate: DayRule = (text, today) => {
  const m = new RegExp("(" + NUM + ")月(" + NUM + ")(?:日|号)").exec(text);
  if (!m) return null;
  const day = nextMonthDay(parseNum(m[1]), parseNum(m[2]), today);
  return day ? { index: m.index, length: m[0].length, day } : null;
};

const MONTHS = ["january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november", "december"];

const englishDate: DayRule = (text, today) => {
  const re = /\b([a-z]{3,9})\.?\s*(\d{1,2})(?:st|nd|rd|th)?\b/gi;
  for (const m of text.matchAll(re)) {
    const word = m[1].toLowerCase();
    const month = MONTHS.findIndex((name) => name.startsWith(word)) + 1;
    if (month === 0) continue;
    const day = nextMonthDay(month, Number(m[2]), today);
    if (day) return { index: m.index, length: m[0].length, day };
  }
  return null;
};

const TIME_IN_TEXT_RE = new RegExp(NUM + "[ \\t]*点|\\d{1,2}[:：]\\d{2}|\\d{1,2}\\s*(?:am|pm|a\\.m\\.|p\\.m\\.)|\\bnoon\\b", "i");

function digitDate(sep: string, needTime: boolean): DayRule {
  return (text, today) => {
    const re = new RegExp("(?<![\\d/.])(\\d{1,2})" + sep + "(\\d{1,2})(?![\\d/.])", "g");
    for (const m of text.matchAll(re)) {
      if (startsWithUnit(text.slice(m.index + m[0].length))) continue;
      if (needTime && !TIME_IN_TEXT_RE.test(text.slice(0, m.index) + " " + text.slice(m.index + m[0].length))) continue;
      const day = nextMonthDay(Number(m[1]), Number(m[2]), today);
      if (day) return { index: m.index, length: m[0].length, day };
    }
    return null;
  };
}

const dayOfMonth: DayRule = (text, today) => {
  const re = new RegExp("(?<![\\d一二两三四五六七八九十])(" + NUM + ")号", "g");
  for (const m of text.matchAll(re)) {
    const after = text.slice(m.index + m[0].length);
    if (HAO_WORDS.some((w) => after.startsWith(w))) continue;
    const d = parseNum(m[1]);
    if (!(d >= 1 && d <= 31)) continue;
    for (let k = 0; k <= 12; k++) {
      const month = today.startOf("month").add(k, "month");
      const day = dateIfExists(month.year(), month.month(), d);
      if (day && !day.isBefore(today)) return { index: m.index, length: m[0].length, day };
    }
  }
  return null;
};

const monthEnd: DayRule = (text, today) => {
  const next = /下个?月底/.exec(text);
  if (next) return { index: next.index, length: next[0].length, day: today.add(1, "month").endOf("month").startOf("day") };
  const m = /(?:本|这个?)?月底/.exec(text);
  return m ? { index: m.index, length: m[0].length, day: today.endOf("month").startOf("day") } : null;
};

/** Monday-based date of weekday w (1 Monday ... 7 Sunday) in today's week. */
function weekdayThisWeek(today: Dayjs, w: number): Dayjs {
  const monday = today.subtract((today.day() + 6) % 7, "day");
  return monday.add(w - 1, "day");
}

const weekend: DayRule = (text, today) => {
  const zh = /(这|本|下+)?(?:周末|星期末|礼拜末)/.exec(text);
  const en = /\b(?:(this|next)\s+)?weekend\b/i.exec(text);
  const m = zh && (!en || zh.index <= en.index) ? zh : en;
  if (!m) return null;
  const nexts = m === zh ? (m[1]?.startsWith("下") ? m[1].length : 0) : m[1]?.toLowerCase() === "next" ? 1 : 0;
  const weekendToday = today.day() === 6 || today.day() === 0;
  const day = nexts === 0 && weekendToday ? today : weekdayThisWeek(today, 6).add(nexts, "week");
  return { index: m.index, length: m[0].length, day };
};

const ZH_WEEKDAY: Record<string, number> = { 一: 1, 二: 2, 三: 3, 四: 4, 五: 5, 六: 6, 日: 7, 天: 7 };

const chineseWeekday: DayRule = (text, today) => {
  const re = new RegExp(
    "(这|本|下+)?(?:周|星期|礼拜)([一二三四五六日天])(?:\\s*" + RANGE_WORD + "\\s*((?:周|星期|礼拜)?([一二三四五六日天])))?",
  );
  const m = re.exec(text);
  if (!m) return null;
  const base = weekdayThisWeek(today, ZH_WEEKDAY[m[2]]);
  let day: Dayjs;
  if (m[1] === "这" || m[1] === "本") day = base;
  else if (m[1]) day = base.add(m[1].length, "week");
  else day = base.isAfter(today) ? base : base.add(1, "week");
  const hit: DayHit = { index: m.index, length: m[0].length, day };
  if (m[4]) {
    const want = ZH_WEEKDAY[m[4]] % 7;
    hit.endDay = day.add((want - day.day() + 7) % 7, "day");
    hit.tail = m[3];
  }
  return hit;
};

const EN_WEEKDAYS: Record<string, number> = {
  monday: 1, tuesday: 2, wednesday: 3, thursday: 4, friday: 5, saturday: 6, sunday: 7,
  mon: 1, tue: 2, tues: 2, wed: 3, thu: 4, thur: 4, thurs: 4, fri: 5, sat: 6, sun: 7,
};

const englishWeekday: DayRule = (text, today) => {
  const full = /\b(?:(next|this|on)\s+)?(monday|tuesday|wednesday|thursday|friday|saturday|sunday)\b/i.exec(text);
  const short = /\b(next|this|on)\s+(mon|tues?|wed|thu(?:rs?)?|fri|sat|sun)\b/i.exec(text);
  const m = full && (!short || full.index <= short.index) ? full : short;
  if (!m) return null;
  const base = weekdayThisWeek(today, EN_WEEKDAYS[m[2].toLowerCase()]);
  const word = m[1]?.toLowerCase();
  const day = word === "next" || (!base.isAfter(today) && word !== "this") ? base.add(1, "week") : base;
  return { index: m.index, length: m[0].length, day };
};

const DAY_RULES: DayRule[] = [
  chineseOffset,
  englishOffset,
  chineseDayWord,
  englishDayWord,
  nextMonthDate,
  chineseDate,
  englishDate,
  digitDate("/", false),
  digitDate("\\.", true),
  dayOfMonth,
  monthEnd,
  weekend,
  chineseWeekday,
  englishWeekday,
];

/** Where an English "by"/"before" right ahead of pos begins, or -1. */
function deadlineBefore(text: string, pos: number): number {
  const m = DEADLINE_BEFORE_RE.exec(text.slice(0, pos));
  return m ? m.index + m[0].lastIndexOf(m[1]) : -1;
}

/** Widens a recognised span by a deadline marker after it or "by"/"before" ahead of it. */
function withDeadline(text: string, span: Span): { span: Span; deadline: boolean } {
  const after = DEADLINE_AFTER_RE.exec(text.slice(span.end));
  if (after) return { span: { start: span.start, end: span.end + after[0].length }, deadline: true };
  const before = deadlineBefore(text, span.start);
  if (before >= 0) return { span: { start: before, end: span.end }, deadline: true };
  return { span, deadline: false };
}

export function parseDay(text: string): ParsedDay {
  const now = dayjs();
  const today = now.startOf("day");
  for (const rule of DAY_RULES) {
    const hit = rule(text, today, now);
    if (!hit) continue;
    const { span, deadline } = withDeadline(text, { start: hit.index, end: hit.index + hit.length });
    const out: ParsedDay = { day: hit.day, explicit: true, rest: cut(text, [span]), span };
    if (deadline) out.deadline = true;
    if (hit.period) out.period = hit.period;
    if (hit.at) out.at = hit.at;
    if (hit.endDay) out.endDay = hit.endDay;
    if (hit.tail) out.tail = hit.tail;
    if (hit.relative) out.relative = true;
    return out;
  }
  return { explicit: false, rest: text };
}

// ---------------------------------------------------------------- clock

export interface ParsedClock {
  time?: HourMinute;
  end?: HourMinute;
  assumedPm?: boolean;
  deadline?: boolean;
  rest: string;
  spans: Span[];
  period?: string;
}

interface Candidate extends Span {
  hour: number;
  minute: number;
  fixed: boolean;
}

function applyPeriod(hour: number, period: string | undefined): number {
  if (!period) return hour;
  if (["下午", "傍晚", "晚上", "夜里"].includes(period)) return hour < 12 ? hour + 12 : hour;
  if (period === "中午") return hour <= 2 ? hour + 12 : hour;
  return hour;
}

function minuteOf(text: string | undefined): number {
  if (!text) return 0;
  return parseNum(text.replace(/^零/, ""));
}

function findCandidates(text: string, allowDotted: boolean): Candidate[] {
  const found: Candidate[] = [];
  const add = (c: Candidate) => {
    if (c.hour > 24 || c.minute > 59 || !Number.isInteger(c.hour) || !Number.isInteger(c.minute)) return;
    if (found.some((f) => c.start < f.end && f.start < c.end)) return;
    found.push(c);
  };
  // a. 12-hour clock with am/pm (a preceding "at " belongs to it)
  for (const m of text.matchAll(/(?:\bat\s+)?(?<!\d)(\d{1,2})(?::(\d{2}))?\s*(am|pm|a\.m\.|p\.m\.)(?![A-Za-z])/gi)) {
    const h = Number(m[1]);
    if (h < 1 || h > 12) continue;
    const pm = m[3].toLowerCase().startsWith("p");
    const hour = pm ? (h < 12 ? h + 12 : 12) : h === 12 ? 0 : h;
    add({ start: m.index, end: m.index + m[0].length, hour, minute: Number(m[2] ?? 0), fixed: true });
  }
  // b. noon
  for (const m of text.matchAll(/\bnoon\b/gi)) add({ start: m.index, end: m.index + 4, hour: 12, minute: 0, fixed: true });
  // c. N点…, H:MM, H.MM
  const dian = new RegExp("(?<![\\d.])(" + NUM + ")[ \\t]*点(?:(半)|(一刻)|(三刻)|(零?" + NUM + ")分?)?", "g");
  for (const m of text.matchAll(dian)) {
    const minute = m[2] ? 30 : m[3] ? 15 : m[4] ? 45 : minuteOf(m[5]);
    add({ start: m.index, end: m.index + m[0].length, hour: parseNum(m[1]), minute, fixed: false });
  }
  for (const m of text.matchAll(/(?<![\d.])(\d{1,2})[:：](\d{2})(?!\d)/g)) {
    add({ start: m.index, end: m.index + m[0].length, hour: Number(m[1]), minute: Number(m[2]), fixed: false });
  }
  if (allowDotted) {
    for (const m of text.matchAll(/(?<![\d.])(\d{1,2})\.(\d{2})(?![\d.])/g)) {
      if (startsWithUnit(text.slice(m.index + m[0].length))) continue;
      add({ start: m.index, end: m.index + m[0].length, hour: Number(m[1]), minute: Number(m[2]), fixed: false });
    }
  }
  // d. "at N"
  for (const m of text.matchAll(/\bat\s+(\d{1,2})(?![\d:.])(?!\s*(?:am|pm|a\.m\.|p\.m\.))/gi)) {
    const h = Number(m[1]);
    if (h >= 1 && h <= 24) add({ start: m.index, end: m.index + m[0].length, hour: h, minute: 0, fixed: false });
  }
  // e. the start of a range written as "N到…"
  const rangeStart = new RegExp("(?<![\\d.])(\\d{1,2}|[一二两三四五六七八九十]{1,3})\\s*" + RANGE_WORD + "\\s*$");
  for (const c of [...found]) {
    const m = rangeStart.exec(text.slice(0, c.start));
    if (!m) continue;
    let n = parseNum(m[1]);
    if (!(n <= 24)) continue;
    if (c.fixed && c.hour >= 12 && n < 12 && n + 12 <= c.hour) n += 12;
    add({ start: m.index, end: m.index + m[1].length, hour: n, minute: 0, fixed: c.fixed });
  }
  return found.sort((a, b) => a.start - b.start);
}

export function parseClock(text: string, options: { date?: ParsedDay } = {}): ParsedClock {
  const date = options.date;
  const pm = PERIOD_RE.exec(text);
  const periodWord = pm ? (ENGLISH_PERIODS[pm[0].toLowerCase()] ?? pm[0]) : undefined;
  const period = periodWord ?? date?.period;
  const candidates = findCandidates(text, !!periodWord || !!date?.explicit);
  const out: ParsedClock = { rest: text, spans: [] };
  if (period) out.period = period;
  const removed: Span[] = [];
  if (pm) removed.push({ start: pm.index, end: pm.index + pm[0].length });
  if (candidates.length === 0) {
    if (date?.at) out.time = { ...date.at };
    out.rest = cut(text, removed);
    out.spans = removed;
    return out;
  }
  const first = candidates[0];
  let startHour = first.fixed ? first.hour : applyPeriod(first.hour, period);
  if (!first.fixed && !period && first.hour >= 1 && first.hour <= 6) {
    startHour = first.hour + 12;
    out.assumedPm = true;
  }
  out.time = { hour: startHour, minute: first.minute };
  let last: Candidate = first;
  const second = candidates[1];
  if (second) {
    const between = text.slice(first.end, second.start);
    const rangeRe = new RegExp("^\\s*" + RANGE_WORD + "\\s*(?:" + PERIOD_RE.source + ")?\\s*$", "i");
    if (rangeRe.test(between)) {
      let h = second.fixed ? second.hour : applyPeriod(second.hour, period);
      if (!second.fixed && h < startHour && h + 12 <= 24) h += 12;
      out.end = { hour: h, minute: second.minute };
      last = second;
    }
  }
  const { span: usedSpan, deadline } = withDeadline(text, { start: first.start, end: last.end });
  if (deadline) out.deadline = true;
  const used = [usedSpan];
  const others = candidates.filter((c) => c.start >= used[0].end || c.end <= used[0].start);
  const spans = [...used, ...others.map((c) => ({ start: c.start, end: c.end })), ...removed].filter(
    (s, i, all) => !all.some((o, j) => j < i && s.start < o.end && o.start < s.end),
  );
  out.spans = spans.sort((a, b) => a.start - b.start);
  out.rest = cut(text, out.spans);
  return out;
}

// ---------------------------------------------------------------- title and draft

const LEAD_RE = /^[的地\s,，。.、]+/;

export function cleanTitle(text: string): string {
  let t = text.replace(/\s+/g, " ").replace(LEAD_RE, "");
  t = t.replace(REMIND_PREFIX_RE, "").replace(/^(?:帮我记|待办)[:：]/, "");
  t = t.replace(LEAD_RE, "").replace(/[\s,，。.、]+$/, "");
  return t.trim();
}

export interface QuickAddResult {
  draft: Draft;
  titleFound: boolean;
  clockStated: boolean;
  dateStated: boolean;
}

function at(day: Dayjs, hm: HourMinute): Dayjs {
  return day.hour(hm.hour).minute(hm.minute).second(0).millisecond(0);
}

export function parseQuickAdd(text: string): QuickAddResult {
  const whole = text.trim();
  const line = whole.replace(REMIND_PREFIX_RE, "");
  const rep = parseRepeat(line);
  const evening = EVENING_RE.test(line);
  const day = parseDay(rep.rest);
  const clock = parseClock(day.rest, { date: day });
  const ambiguous: string[] = [];
  if (clock.assumedPm) ambiguous.push("startAt");
  const periodHour = !clock.time && clock.period ? PERIOD_HOURS[clock.period] : undefined;
  let title = cleanTitle(clock.rest);
  const titleFound = title !== "";
  if (rep.repeat !== "none" && day.endDay && day.tail) title += "(到" + day.tail + ")";
  const clockStated = !!clock.time || periodHour !== undefined || evening;
  const deadline = !!(day.deadline || clock.deadline);
  const isTodo = TODO_WORDS_RE.test(whole) && (!clock.time || deadline) && rep.repeat === "none";
  const today = dayjs().startOf("day");
  const result = (draft: Draft): QuickAddResult => {
    const uniq = [...new Set(ambiguous)];
    if (uniq.length) draft.ambiguous = uniq;
    return { draft, titleFound, clockStated, dateStated: day.explicit };
  };

  if (rep.repeat === "none" && day.endDay && day.day && !clockStated) {
    const start = day.day.toISOString();
    const end = day.endDay.add(1, "day").toISOString();
    const t = title || whole;
    if (isTodo) return result({ kind: "todo", title: t, dueAt: start, endAt: end, allDay: true });
    return result({ kind: "event", title: t, startAt: start, endAt: end, allDay: true, repeat: rep.repeat, remindBeforeMin: defaultLeadMin() });
  }

  if (isTodo) {
    const base = day.day ?? today;
    let due: Dayjs | undefined;
    if (clock.time) due = at(base, clock.time);
    else if (periodHour !== undefined) due = at(base, { hour: periodHour, minute: 0 });
    else if (day.explicit || evening) due = at(base, { hour: 21, minute: 0 });
    if (due && !clock.time) ambiguous.push("dueAt");
    const draft: Draft = { kind: "todo", title: title || whole };
    if (due) {
      draft.dueAt = due.toISOString();
      if (day.endDay) draft.endAt = at(day.endDay, clock.end ?? { hour: due.hour(), minute: due.minute() }).toISOString();
    }
    return result(draft);
  }

  let hm: HourMinute;
  if (clock.time) hm = clock.time;
  else {
    hm = { hour: periodHour ?? (evening ? 21 : 10), minute: 0 };
    ambiguous.push("startAt");
  }
  let start = at(day.day ?? today, hm);
  if (!day.explicit) {
    if (start.isBefore(dayjs())) start = start.add(1, "day");
    if (rep.repeat === "none") ambiguous.push("startAt");
  }
  if (rep.repeat === "weekdays" && (start.day() === 6 || start.day() === 0)) start = start.add(start.day() === 6 ? 2 : 1, "day");
  const draft: Draft = { kind: "event", title: title || "新日程", startAt: start.toISOString() };
  if (day.endDay) draft.endAt = at(day.endDay, clock.end ?? hm).toISOString();
  else if (clock.end) draft.endAt = at(start, clock.end).toISOString();
  draft.repeat = rep.repeat;
  draft.remindBeforeMin = day.relative ? 0 : defaultLeadMin();
  return result(draft);
}

export function quickAddDraft(text: string): Draft {
  return parseQuickAdd(text).draft;
}
