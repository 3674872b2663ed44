// Focus records and sessions, their constants and the pure rules the store, the views and the
// tools share: durations, chains, breaks, auto-next and the statistics.
export type FocusMode = "pomodoro" | "stopwatch";
export type FocusEndReason = "done" | "stopped" | "sleep" | "lost";

export interface FocusRecord {
  id: string;
  startAt: string;
  endAt: string;
  endedBy: FocusEndReason | (string & {});
  mode: FocusMode;
  pausedMs: number;
  todoId?: string;
}

export interface FocusSession {
  startAt: number;
  lastTick: number;
  mode: FocusMode;
  plannedMs: number | null;
  byUser: boolean;
  pausedAt: number | null;
  pausedMs: number;
  todoId?: string;
}

export interface BreakPlan {
  plannedMin: number;
  todoId?: string;
}

export const POMODORO_MIN = 25;
export const SHORT_BREAK_MIN = 5;
export const LONG_BREAK_MIN = 15;
export const LONG_BREAK_EVERY = 4;
export const AUTO_NEXT_MAX = 3;
export const MIN_RECORD_MS = 60_000;
export const SLEEP_GAP_VISIBLE_MS = 10_000;
export const SLEEP_GAP_HIDDEN_MS = 150_000;
export const LAST_TICK_SAVE_MS = 30_000;
export const LONG_BREAK_LABEL = "长休息";

export const FOCUS_DONE_TEXT = "这一段跑完了";
export const FOCUS_SHORT_TEXT = "不到一分钟,这次没记下";
export const FOCUS_ABANDON_TEXT = "这一段没记 —— 刚才的时间不算进统计";
export const FOCUS_RESTORE_BUSY_TEXT = "已经开始了新的一段专注 —— 那一段记不回去了(两段不能并存)";
export const BREAK_RESTORE_BUSY_TEXT = "已经开始了新的一段专注 —— 休息接不回去了";
export const AUTO_NEXT_TEXT = "沿用上一个的时长和待办;连着开 3 个、或长休息之后就停。";

const MINUTE = 60_000;

export const breakMs = (long: boolean) => (long ? LONG_BREAK_MIN : SHORT_BREAK_MIN) * MINUTE;

function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

/** Local calendar day "YYYY-MM-DD" of an epoch-ms moment. */
export function dayKeyOf(ms: number): string {
  const d = new Date(ms);
  return d.getFullYear() + "-" + pad2(d.getMonth() + 1) + "-" + pad2(d.getDate());
}

function hhmm(ms: number): string {
  const d = new Date(ms);
  return pad2(d.getHours()) + ":" + pad2(d.getMinutes());
}

const parse = (iso: string) => Date.parse(iso);

export function focusDurationMs(r: FocusRecord): number {
  const ms = parse(r.endAt) - parse(r.startAt) - (r.pausedMs || 0);
  return Number.isFinite(ms) ? Math.max(0, ms) : 0;
}

export const isDonePomodoro = (r: FocusRecord) => r.mode === "pomodoro" && r.endedBy === "done";
export const isFutureRecord = (r: FocusRecord, now: number) => parse(r.startAt) > now;

export function pomodorosForTodo(records: FocusRecord[], todoId: string): number {
  return records.filter((r) => r.todoId === todoId && isDonePomodoro(r)).length;
}

export function focusPausedMs(s: FocusSession, now: number): number {
  return s.pausedMs + (s.pausedAt != null ? Math.max(0, now - s.pausedAt) : 0);
}

export function focusElapsedMs(s: FocusSession, now: number): number {
  return Math.max(0, now - s.startAt - focusPausedMs(s, now));
}

function totals(list: FocusRecord[]): { pomodoros: number; minutes: number } {
  let ms = 0;
  let pomodoros = 0;
  for (const r of list) {
    ms += focusDurationMs(r);
    if (isDonePomodoro(r)) pomodoros++;
  }
  return { pomodoros, minutes: Math.floor(ms / MINUTE) };
}

const past = (records: FocusRecord[], now: number) => records.filter((r) => !isFutureRecord(r, now));

export const focusTotals = (records: FocusRecord[], now: number) => totals(past(records, now));

export function todayFocusTotals(records: FocusRecord[], now: number) {
  const today = dayKeyOf(now);
  return totals(past(records, now).filter((r) => dayKeyOf(parse(r.startAt)) === today));
}

export function focusDailySeries(records: FocusRecord[], days: number, now: number) {
  const byDay = new Map<string, FocusRecord[]>();
  for (const r of past(records, now)) {
    const k = dayKeyOf(parse(r.startAt));
    byDay.set(k, [...(byDay.get(k) ?? []), r]);
  }
  const out: { key: string; minutes: number; pomodoros: number }[] = [];
  const base = new Date(now);
  for (let i = days - 1; i >= 0; i--) {
    const d = new Date(base.getFullYear(), base.getMonth(), base.getDate() - i, 12);
    const key = dayKeyOf(d.getTime());
    out.push({ key, ...totals(byDay.get(key) ?? []) });
  }
  return out;
}

export function focusByTodo(records: FocusRecord[], now: number) {
  const ms = new Map<string, number>();
  let loose = 0;
  for (const r of past(records, now)) {
    if (r.todoId) ms.set(r.todoId, (ms.get(r.todoId) ?? 0) + focusDurationMs(r));
    else loose += focusDurationMs(r);
  }
  const rows = [...ms.entries()]
    .map(([todoId, v]) => ({ todoId, minutes: Math.floor(v / MINUTE) }))
    .sort((a, b) => b.minutes - a.minutes)
    .slice(0, 4);
  return { rows, loose: Math.floor(loose / MINUTE) };
}

export function focusRecordsBetween(records: FocusRecord[], fromDay: string | null, toDay: string | null, now: number) {
  return past(records, now).filter((r) => {
    const k = dayKeyOf(parse(r.startAt));
    return (fromDay == null || k >= fromDay) && (toDay == null || k <= toDay);
  });
}

export function lastFocusDay(records: FocusRecord[], now: number): string | null {
  let best: string | null = null;
  for (const r of past(records, now)) {
    const k = dayKeyOf(parse(r.startAt));
    if (best == null || k > best) best = k;
  }
  return best;
}

export function focusEndText(r: FocusRecord): string {
  const end = parse(r.endAt);
  switch (r.endedBy) {
    case "done":
      return FOCUS_DONE_TEXT;
    case "stopped":
      return "你停下的 —— 已经专注的 " + Math.floor(focusDurationMs(r) / MINUTE) + " 分钟记下了";
    case "sleep":
      return "电脑睡过去了 —— 记到 " + hhmm(end) + "(最后一次确认你还在的时刻)";
    case "lost":
      return "上次没收尾 —— 只能记到 " + hhmm(end) + ",那是最后一次心跳";
    default:
      return r.endedBy;
  }
}

export function breakRemainingMs(breakAt: number | null, long: boolean, now: number): number {
  if (breakAt == null) return 0;
  const length = breakMs(long);
  return Math.min(length, Math.max(0, length - (now - breakAt)));
}

export function focusChainCount(records: FocusRecord[], at: number): number {
  const usable = records
    .filter((r) => !isFutureRecord(r, at) && Number.isFinite(parse(r.startAt)) && Number.isFinite(parse(r.endAt)))
    .sort((a, b) => parse(b.endAt) - parse(a.endAt));
  let cursor = at;
  let count = 0;
  for (const r of usable) {
    if (parse(r.endAt) <= cursor - LONG_BREAK_MIN * MINUTE) break;
    if (isDonePomodoro(r)) count++;
    cursor = Math.min(cursor, parse(r.startAt));
  }
  return count;
}

export function isLongBreakDue(records: FocusRecord[], at: number): boolean {
  const n = focusChainCount(records, at);
  return n > 0 && n % LONG_BREAK_EVERY === 0;
}

export interface AutoNextDecision {
  go: boolean;
  reason?: string;
}

export function autoNextDecision(
  on: boolean,
  plan: BreakPlan | null,
  chain: number,
  lateness: number,
  long: boolean,
): AutoNextDecision {
  if (!on) return { go: false };
  if (!plan) return { go: false, reason: "这一个等你亲手开" };
  if (lateness > SLEEP_GAP_HIDDEN_MS) return { go: false, reason: "休息早就结束了,这一个等你亲手开" };
  if (long) return { go: false, reason: "新的一轮,这一个等你亲手开" };
  if (chain >= AUTO_NEXT_MAX) return { go: false, reason: "已经连着自动开了 " + AUTO_NEXT_MAX + " 个,这一个等你亲手开" };
  return { go: true };
}
