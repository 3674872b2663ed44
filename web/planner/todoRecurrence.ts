// To-do recurrence: "times completions every N units", kept in the series' own time zone.
import { dayjs, type Dayjs } from "./dates";
import type { CustomRepeat, Todo, TodoRecurrence } from "./records";

const SERIES_RE = /^[\w-]{1,64}$/;

export function isCustomRepeat(rule: unknown): rule is CustomRepeat {
  if (!rule || typeof rule !== "object") return false;
  const r = rule as Record<string, unknown>;
  const pos = (v: unknown) => Number.isSafeInteger(v) && (v as number) > 0;
  return pos(r.every) && pos(r.times) && (r.unit === "day" || r.unit === "week" || r.unit === "month");
}

export function isTodoRecurrence(value: unknown): TodoRecurrence | undefined {
  if (!isCustomRepeat(value)) return undefined;
  const r = value as unknown as Record<string, unknown>;
  if (typeof r.series !== "string" || !SERIES_RE.test(r.series)) return undefined;
  if (!Number.isSafeInteger(r.sequence) || !Number.isSafeInteger(r.anchorSequence)) return undefined;
  const seq = r.sequence as number;
  const anchorSeq = r.anchorSequence as number;
  if (anchorSeq < 0 || anchorSeq > seq) return undefined;
  if (typeof r.zone !== "string" || typeof r.anchor !== "string") return undefined;
  if (Number.isNaN(new Date(r.anchor).getTime())) return undefined;
  return value as TodoRecurrence;
}

function randomSeries(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  const bytes = new Uint8Array(16);
  c.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export function systemZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
}

export function newTodoRecurrence(rule: CustomRepeat, anchor: string, previous?: TodoRecurrence): TodoRecurrence {
  const sequence = previous?.sequence ?? 0;
  return {
    every: rule.every,
    times: rule.times,
    unit: rule.unit,
    series: previous?.series ?? randomSeries(),
    sequence,
    anchorSequence: sequence,
    anchor,
    zone: previous?.zone ?? systemZone(),
  };
}

/** Days between the dates of two wall-clock times (both read in the same zone). */
function wallDays(a: Dayjs, b: Dayjs): number {
  const n = (x: Dayjs) => Date.UTC(x.year(), x.month(), x.date()) / 86_400_000;
  return Math.round(n(b) - n(a));
}

export function nextRecurrenceDue(recurrence: TodoRecurrence, allDay: boolean): string | undefined {
  try {
    if (!isTodoRecurrence(recurrence)) return undefined;
    const { every, times, unit, zone } = recurrence;
    const n = recurrence.sequence + 1 - recurrence.anchorSequence;
    const period = Math.floor(n / times) * every;
    const slot = n % times;
    const anchor = dayjs(recurrence.anchor).tz(zone);
    if (!anchor.isValid()) return undefined;
    const o = anchor.add(period, unit);
    const d = wallDays(o, anchor.add(period + every, unit));
    const due =
      !allDay && times > d
        ? o.add(Math.floor((d * 1440 * slot) / times), "minute")
        : o.add(Math.floor((d * slot) / times), "day");
    // Re-read the wall time in the zone so the time of day survives daylight-saving changes.
    const out = dayjs.tz(due.format("YYYY-MM-DDTHH:mm:ss.SSS"), zone);
    return out.isValid() ? out.toISOString() : undefined;
  } catch {
    return undefined;
  }
}

export function todoSpanMs(todo: Pick<Todo, "dueAt" | "endAt">): number {
  if (!todo.dueAt || !todo.endAt) return 0;
  const span = new Date(todo.endAt).getTime() - new Date(todo.dueAt).getTime();
  return Number.isFinite(span) ? span : 0;
}

export function recurrenceSuccessor(todo: Todo): Todo | undefined {
  const rec = isTodoRecurrence(todo.recurrence);
  if (!rec || !todo.dueAt) return undefined;
  const due = nextRecurrenceDue(rec, !!todo.allDay);
  if (!due) return undefined;
  const span = todoSpanMs(todo);
  const next: Todo = {
    id: "repeat:" + rec.series + ":" + (rec.sequence + 1),
    title: todo.title,
    dueAt: due,
    priority: todo.priority,
    done: false,
  };
  const copy = <K extends keyof Todo>(k: K) => {
    if (todo[k] !== undefined) next[k] = structuredClone(todo[k]);
  };
  copy("note");
  copy("source");
  copy("goalId");
  copy("allDay");
  if (span > 0) next.endAt = new Date(new Date(due).getTime() + span).toISOString();
  copy("parentId");
  copy("stage");
  copy("tags");
  if (todo.subtasks) next.subtasks = todo.subtasks.map((s) => ({ ...s, done: false }));
  next.recurrence = { ...rec, sequence: rec.sequence + 1 };
  copy("pomoEstimate");
  return next;
}

export function customRepeatText(rule: CustomRepeat): string {
  const unit = rule.unit === "day" ? "天" : rule.unit === "week" ? "周" : "月";
  return "每" + (rule.every !== 1 ? String(rule.every) : "") + unit + " " + rule.times + " 次";
}
