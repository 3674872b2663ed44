// The calendar file of the data export: the stored events as one VCALENDAR.
import type { RepeatCustom, RepeatKind, ScheduleEvent } from "../planner/records";
import { ITEM_ID_PATTERN } from "../planner/ids";

export const ICS_PRODID = "PRODID:-//jyx//jyx Desktop//CN";
export const ICS_UID_DOMAIN = "nysk.app";
const DEFAULT_LEAD_MIN = 15;
const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** Backslash, ";" and "," escaped; every line break (CRLF, LF or a lone CR) becomes "\n". */
export function icsEscape(text: string): string {
  return text.replace(/[\\;,]/g, (c) => "\\" + c).replace(/\r\n|\r|\n/g, "\\n");
}

const pad = (n: number, w = 2) => String(n).padStart(w, "0");

/** UTC as YYYYMMDDTHHMMSSZ, or null for a time that does not parse. */
export function icsUtc(value: Date | string): string | null {
  const d = typeof value === "string" ? new Date(value) : value;
  if (Number.isNaN(d.getTime())) return null;
  return (
    pad(d.getUTCFullYear(), 4) +
    pad(d.getUTCMonth() + 1) +
    pad(d.getUTCDate()) +
    "T" +
    pad(d.getUTCHours()) +
    pad(d.getUTCMinutes()) +
    pad(d.getUTCSeconds()) +
    "Z"
  );
}

export const REPEAT_RRULE: Record<Exclude<RepeatKind, "custom">, string | null> = {
  none: null,
  daily: "FREQ=DAILY",
  weekdays: "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR",
  weekly: "FREQ=WEEKLY",
  monthly: "FREQ=MONTHLY",
};

const BYDAY = ["SU", "MO", "TU", "WE", "TH", "FR", "SA"];
const isInt = (v: unknown, lo: number, hi: number): v is number =>
  typeof v === "number" && Number.isInteger(v) && v >= lo && v <= hi;

/** The local date's 23:59:59, or null when the text is not a real calendar day. */
function endOfLocalDay(day: string): Date | null {
  const m = DAY.exec(day);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const at = new Date(y, mo - 1, d, 23, 59, 59);
  return at.getFullYear() === y && at.getMonth() === mo - 1 && at.getDate() === d ? at : null;
}

/**
 * The RRULE of a custom repeat; undefined when the rule's parts are not what a rule holds
 * (the event is then left out rather than exported with a different recurrence).
 */
export function customRRule(rule: RepeatCustom): string | undefined {
  if (!isInt(rule.every, 1, 999)) return undefined;
  const parts: string[] = [];
  if (rule.unit === "month") {
    parts.push("FREQ=MONTHLY", "INTERVAL=" + rule.every);
    if (rule.monthDay !== undefined) {
      if (!isInt(rule.monthDay, 1, 31)) return undefined;
      parts.push("BYMONTHDAY=" + rule.monthDay);
    }
  } else {
    parts.push("FREQ=WEEKLY", "INTERVAL=" + rule.every);
    const days = Array.isArray(rule.weekdays) ? rule.weekdays : [];
    if (!days.every((d) => isInt(d, 0, 6))) return undefined;
    if (days.length) parts.push("BYDAY=" + days.map((d) => BYDAY[d]).join(","));
  }
  const until = rule.until;
  if (until?.kind === "date") {
    const end = endOfLocalDay(until.date);
    if (!end) return undefined;
    parts.push("UNTIL=" + icsUtc(end));
  } else if (until?.kind === "count") {
    if (!isInt(until.count, 1, 999)) return undefined;
    parts.push("COUNT=" + until.count);
  }
  return parts.join(";");
}

/** The rule of an event's repeat: a text, null for none, undefined when it cannot be written. */
function rruleOf(ev: ScheduleEvent): string | null | undefined {
  if (ev.repeat === "custom") return ev.repeatCustom ? customRRule(ev.repeatCustom) : null;
  return REPEAT_RRULE[ev.repeat as Exclude<RepeatKind, "custom">] ?? null;
}

function veventLines(ev: ScheduleEvent, stamp: string): string[] | null {
  if (typeof ev.id !== "string" || !ITEM_ID_PATTERN.test(ev.id)) return null;
  const start = icsUtc(ev.startAt);
  if (!start) return null;
  const end = ev.endAt ? icsUtc(ev.endAt) : undefined;
  if (end === null) return null;
  const rule = rruleOf(ev);
  if (rule === undefined) return null;
  const title = icsEscape(String(ev.title ?? ""));
  const lead = isInt(ev.remindBeforeMin, 0, Number.MAX_SAFE_INTEGER) ? ev.remindBeforeMin : DEFAULT_LEAD_MIN;
  const lines = ["BEGIN:VEVENT", "UID:" + ev.id + "@" + ICS_UID_DOMAIN, "DTSTAMP:" + stamp, "DTSTART:" + start];
  if (end) lines.push("DTEND:" + end);
  lines.push("SUMMARY:" + title);
  if (ev.location) lines.push("LOCATION:" + icsEscape(String(ev.location)));
  if (ev.note) lines.push("DESCRIPTION:" + icsEscape(String(ev.note)));
  if (rule) lines.push("RRULE:" + rule);
  lines.push(
    "BEGIN:VALARM",
    "TRIGGER:-PT" + lead + "M",
    "ACTION:DISPLAY",
    "DESCRIPTION:" + title,
    "END:VALARM",
    "END:VEVENT",
  );
  return lines;
}

export interface IcsOutput {
  text: string;
  /** Events left out: an id, a time or a repeat rule that cannot be written. */
  skipped: number;
}

export function eventsToIcs(events: readonly ScheduleEvent[], now: Date = new Date()): IcsOutput {
  const stamp = icsUtc(now) ?? icsUtc(new Date(0))!;
  const lines = ["BEGIN:VCALENDAR", "VERSION:2.0", ICS_PRODID, "CALSCALE:GREGORIAN"];
  let skipped = 0;
  for (const ev of events) {
    const block = ev && typeof ev === "object" ? veventLines(ev, stamp) : null;
    if (block) lines.push(...block);
    else skipped++;
  }
  if (skipped) console.warn("[export] " + skipped + " 条日程的时间或编号不对,没写进日历文件");
  lines.push("END:VCALENDAR");
  return { text: lines.join("\r\n"), skipped };
}
