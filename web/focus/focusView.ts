// What the focus view shows: the phase and its times, the 14-day bars, the history by day and the month.
import {
  autoNextDecision,
  breakMs,
  breakRemainingMs,
  dayKeyOf,
  focusDurationMs,
  isDonePomodoro,
  isFutureRecord,
  POMODORO_MIN,
  type BreakPlan,
  type FocusMode,
  type FocusRecord,
  type FocusSession,
} from "./focusRules";

const MINUTE = 60_000;
const WEEKDAY = "日一二三四五六";

export function formatMinSec(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
}

export type FocusPhase = "break" | "paused" | "running" | "idle";

export function focusPhase(active: FocusSession | null, breakAt: number | null): FocusPhase {
  if (!active) return breakAt != null ? "break" : "idle";
  return active.pausedAt != null ? "paused" : "running";
}

export function stateWord(phase: FocusPhase, breakLong: boolean): string {
  return phase === "break" ? (breakLong ? "长休息中" : "休息中") : phase === "paused" ? "暂停中" : phase === "running" ? "专注中" : "没在跑";
}

/** The moment the view shows: the session's last tick, the later of the clock and a break's start, or the clock. */
export function displayTime(active: FocusSession | null, breakAt: number | null, clock: number): number {
  if (active) return active.lastTick;
  if (breakAt != null) return Math.max(clock, breakAt);
  return clock;
}

export interface Face {
  time: string;
  line: string;
  /** Arc share 0..1 of the ring, or null for no arc ("full" draws a faint whole circle). */
  arc: number | null | "full";
}

export function focusFace(
  phase: FocusPhase,
  mode: FocusMode,
  s: { active: FocusSession | null; breakAt: number | null; breakLong: boolean; breakPlan: BreakPlan | null; autoChain: number },
  at: number,
  autoNextOn: boolean,
): Face {
  if (phase === "break") {
    const length = breakMs(s.breakLong);
    const left = breakRemainingMs(s.breakAt, s.breakLong, at);
    return { time: formatMinSec(left), line: breakLine(s.breakLong, autoNextOn, s.breakPlan, s.autoChain), arc: 1 - left / length };
  }
  const a = s.active;
  if (!a) return { time: mode === "pomodoro" ? formatMinSec(POMODORO_MIN * MINUTE) : "0:00", line: mode === "pomodoro" ? "还没开始" : "正计时 · 还没开始", arc: null };
  const elapsed = Math.max(0, at - a.startAt - a.pausedMs - (a.pausedAt != null ? Math.max(0, at - a.pausedAt) : 0));
  const pomodoro = a.plannedMs != null;
  const line = phase === "paused" ? "暂停中" : pomodoro ? "还剩" : "已专注";
  if (!pomodoro) return { time: formatMinSec(elapsed), line, arc: "full" };
  return { time: formatMinSec(a.plannedMs! - elapsed), line, arc: Math.min(1, elapsed / a.plannedMs!) };
}

/** The line of a break, from the auto-next decision taken as if the break ended on time. */
export function breakLine(long: boolean, on: boolean, plan: BreakPlan | null, chain: number): string {
  if (autoNextDecision(on, plan, chain, 0, long).go) return "休息一下 · 结束后自动开始下一个";
  const head = long ? "长休息" : "休息一下";
  return head + (on ? " · 这一个等你亲手开" : " · 结束后开始下一个");
}

const past = (records: readonly FocusRecord[], now: number) => records.filter((r) => !isFutureRecord(r, now));

export interface DayBar {
  key: string;
  minutes: number;
  pomodoros: number;
  height: number;
  today: boolean;
  weekday: string;
  title: string;
}

const md = (key: string) => Number(key.slice(5, 7)) + "月" + Number(key.slice(8, 10)) + "日";
const weekdayOf = (key: string) => WEEKDAY[new Date(Number(key.slice(0, 4)), Number(key.slice(5, 7)) - 1, Number(key.slice(8, 10))).getDay()];

/** The bars of a daily series: height max(6 %, share of the best day), 3 % for an empty day. */
export function dayBars(series: readonly { key: string; minutes: number; pomodoros: number }[], now: number): DayBar[] {
  const best = Math.max(0, ...series.map((d) => d.minutes));
  const today = dayKeyOf(now);
  return series.map((d) => ({
    ...d,
    height: d.minutes > 0 && best > 0 ? Math.max(6, Math.round((d.minutes / best) * 100)) : 3,
    today: d.key === today,
    weekday: weekdayOf(d.key),
    title: md(d.key) + " · " + d.minutes + " 分 · " + d.pomodoros + " 个番茄",
  }));
}

export function bestDayText(series: readonly { key: string; minutes: number }[]): string {
  const best = series.reduce<{ key: string; minutes: number } | null>((b, d) => (d.minutes > (b?.minutes ?? 0) ? d : b), null);
  return best ? "最长的一天 " + md(best.key) + " · " + best.minutes + " 分" : "";
}

export function endingChip(r: FocusRecord): string {
  switch (r.endedBy) {
    case "done":
      return "跑满了";
    case "stopped":
      return r.mode === "stopwatch" ? "" : "提前结束";
    case "sleep":
      return "睡眠截断";
    case "lost":
      return "没收尾";
    default:
      return "";
  }
}

export interface StreamDay {
  key: string;
  label: string;
  records: FocusRecord[];
  pomodoros: number;
  minutes: number;
}

/** Records by local start day, newest day and newest record first. */
export function streamDays(records: readonly FocusRecord[], now: number): StreamDay[] {
  const today = dayKeyOf(now);
  const y = new Date(now);
  const yesterday = dayKeyOf(new Date(y.getFullYear(), y.getMonth(), y.getDate() - 1, 12).getTime());
  const byDay = new Map<string, FocusRecord[]>();
  for (const r of records) {
    const k = dayKeyOf(Date.parse(r.startAt));
    byDay.set(k, [...(byDay.get(k) ?? []), r]);
  }
  return [...byDay.entries()]
    .sort((a, b) => (a[0] < b[0] ? 1 : -1))
    .map(([key, list]) => {
      const counted = past(list, now);
      return {
        key,
        label: key === today ? "今天" : key === yesterday ? "昨天" : md(key),
        records: list.slice().sort((a, b) => Date.parse(b.startAt) - Date.parse(a.startAt)),
        pomodoros: counted.filter(isDonePomodoro).length,
        minutes: Math.floor(counted.reduce((s, r) => s + focusDurationMs(r), 0) / MINUTE),
      };
    });
}

export function dayHeaderText(d: Pick<StreamDay, "pomodoros" | "minutes" | "records">): string {
  return d.records.length ? d.pomodoros + " 个番茄 · " + d.minutes + " 分" : "这天没有记录";
}

export interface MonthCell {
  key: string;
  day: number;
  inMonth: boolean;
  future: boolean;
  today: boolean;
  minutes: number;
  pomodoros: number;
  level: number;
}

/** 42 day cells from the week-start day on or before the 1st, with focus minutes and a level 0-4. */
export function monthCells(records: readonly FocusRecord[], year: number, month: number, weekStart: 0 | 1, now: number): MonthCell[] {
  const first = new Date(year, month, 1, 12);
  const back = (first.getDay() - weekStart + 7) % 7;
  const counted = past(records, now);
  const byDay = new Map<string, { ms: number; pomodoros: number }>();
  for (const r of counted) {
    const k = dayKeyOf(Date.parse(r.startAt));
    const v = byDay.get(k) ?? { ms: 0, pomodoros: 0 };
    v.ms += focusDurationMs(r);
    if (isDonePomodoro(r)) v.pomodoros++;
    byDay.set(k, v);
  }
  const today = dayKeyOf(now);
  const cells = Array.from({ length: 42 }, (_, i) => {
    const d = new Date(year, month, 1 - back + i, 12);
    const key = dayKeyOf(d.getTime());
    const v = byDay.get(key);
    return { key, day: d.getDate(), inMonth: d.getMonth() === month, future: key > today, today: key === today, minutes: Math.floor((v?.ms ?? 0) / MINUTE), pomodoros: v?.pomodoros ?? 0, level: 0 };
  });
  const most = Math.max(0, ...cells.map((c) => c.minutes));
  for (const c of cells) c.level = c.minutes > 0 ? Math.max(1, Math.ceil((c.minutes / most) * 4)) : 0;
  return cells;
}

/** The day selected when a month is shown: today with records, else the latest day with records in it, else today. */
export function defaultCalendarDay(records: readonly FocusRecord[], year: number, month: number, now: number): string {
  const today = dayKeyOf(now);
  const days = new Set(past(records, now).map((r) => dayKeyOf(Date.parse(r.startAt))));
  if (days.has(today)) return today;
  const prefix = year + "-" + String(month + 1).padStart(2, "0") + "-";
  const inMonth = [...days].filter((d) => d.startsWith(prefix)).sort();
  return inMonth.length ? inMonth[inMonth.length - 1] : today;
}

export function tomatoes(n: number, max: number): { shown: number; more: string } {
  return n > max ? { shown: max, more: "+" + (n - max) } : { shown: n, more: "" };
}
