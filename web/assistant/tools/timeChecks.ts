// The checks of times and days that every writing tool runs before it touches anything.
import { dayjs } from "../../planner/dates";

export const INSTANT_PATTERN = "^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2})?(\\.\\d{1,9})?(Z|[+-]\\d{2}:?\\d{2})$";
export const DAY_PATTERN = "^\\d{4}-\\d{2}-\\d{2}$";
const INSTANT_RE = new RegExp(INSTANT_PATTERN);
const DAY_RE = new RegExp(DAY_PATTERN);
const PARTS_RE = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?(?:\.(\d{1,9}))?(Z|([+-])(\d{2}):?(\d{2}))$/;

export type FieldValue = readonly [string, unknown];

function realDate(y: number, m: number, d: number): boolean {
  const t = new Date(Date.UTC(y, m - 1, d));
  return t.getUTCFullYear() === y && t.getUTCMonth() === m - 1 && t.getUTCDate() === d;
}

/** Whether a "YYYY-MM-DD" text names a day that exists. */
export function isRealDay(text: string): boolean {
  if (!DAY_RE.test(text)) return false;
  const [y, m, d] = text.split("-").map(Number);
  return realDate(y, m, d);
}

/**
 * Epoch ms of an instant text of the instant shape, or null when it names a moment that does not
 * exist (month 13, 30 February, 25:00, an offset past ±14:00).
 */
export function instantMs(text: string): number | null {
  const m = PARTS_RE.exec(text);
  if (!m) return null;
  const [y, mo, d, h, mi] = [1, 2, 3, 4, 5].map((i) => Number(m[i]));
  const s = m[6] ? Number(m[6]) : 0;
  if (!realDate(y, mo, d) || h > 23 || mi > 59 || s > 59) return null;
  let offsetMin = 0;
  if (m[8] !== "Z") {
    const oh = Number(m[10]);
    const om = Number(m[11]);
    if (oh > 14 || om > 59) return null;
    offsetMin = (m[9] === "-" ? -1 : 1) * (oh * 60 + om);
  }
  const ms = m[7] ? Number((m[7] + "00").slice(0, 3)) : 0;
  return Date.UTC(y, mo - 1, d, h, mi, s, ms) - offsetMin * 60_000;
}

/** The trailing offset of an instant text in minutes (Z = 0), or null without one. */
export function offsetMinutes(text: string): number | null {
  const m = /(Z|([+-])(\d{2}):?(\d{2}))$/.exec(text);
  if (!m) return null;
  if (m[1] === "Z") return 0;
  return (m[2] === "-" ? -1 : 1) * (Number(m[3]) * 60 + Number(m[4]));
}

export function formatOffset(min: number): string {
  const sign = min < 0 ? "-" : "+";
  const a = Math.abs(min);
  return sign + String(Math.floor(a / 60)).padStart(2, "0") + ":" + String(a % 60).padStart(2, "0");
}

/** Offset of an IANA zone at an instant, in minutes; null for a zone the platform does not know. */
export function zoneOffsetAt(zone: string, atMs: number): number | null {
  try {
    return dayjs(atMs).tz(zone).utcOffset();
  } catch {
    return null;
  }
}

const empty = (v: unknown) => v === undefined || v === null || v === "";

/** The first problem of a call's instants and days, or undefined when they are fine. */
export function checkTimeArgs(
  instantFields: readonly FieldValue[],
  dayFields: readonly FieldValue[],
  timeZone?: string,
): string | undefined {
  for (const [field, value] of instantFields) {
    if (empty(value)) continue;
    if (typeof value !== "string") return field + " 必须是字符串时间";
    if (INSTANT_RE.test(value)) {
      if (instantMs(value) === null)
        return (
          field +
          "(" +
          value +
          ")不是一个真实存在的时刻 —— 形状对,但这个日期/时间不存在。照系统提示「当前时刻」那一行推算一次再发"
        );
      continue;
    }
    return (
      field +
      "(" +
      value +
      ")缺少时区偏移。时间要写成带偏移的 ISO 8601,如 2026-09-05T15:00:00+08:00,或以 Z 结尾表示 UTC。带上偏移重发一次 —— 我不替你猜时区,猜错就是把一条差几小时的日程写进用户的日历。"
    );
  }
  for (const [field, value] of dayFields) {
    if (empty(value)) continue;
    if (typeof value !== "string") return field + " 必须是字符串日期";
    if (DAY_RE.test(value)) {
      const [y, m, d] = value.split("-").map(Number);
      if (realDate(y, m, d)) continue;
      return (
        field +
        "(" +
        value +
        ")不是一个真实存在的日期 —— 形状对,但这一天不存在(月要在 01–12,日要在那个月里)。照系统提示「当前时刻」那一行推算一次再发,别把算错的日期当成合法值"
      );
    }
    return field + "(" + value + ")要写成纯日期 YYYY-MM-DD,如 2026-09-05(这里问的是哪一天,不是哪一刻)";
  }
  const given = instantFields.filter(([, v]) => typeof v === "string" && v !== "") as [string, string][];
  if (given.length >= 2) {
    const first = offsetMinutes(given[0][1])!;
    const other = given.find(([, v]) => offsetMinutes(v) !== first);
    if (other) {
      const at = instantMs(given[0][1]);
      const zoneOffset = timeZone && at !== null ? zoneOffsetAt(timeZone, at) : null;
      return (
        "这一次调用里的时间偏移对不上:" +
        given[0][0] +
        " 是 " +
        formatOffset(first) +
        ",而 " +
        other[0] +
        " 是 " +
        formatOffset(offsetMinutes(other[1])!) +
        "(" +
        given[0][1] +
        " / " +
        other[1] +
        ")。同一件事的开始和结束不可能在两个时区里。" +
        (zoneOffset !== null
          ? "用户在 " + timeZone + ",那一刻是 " + formatOffset(zoneOffset) + " —— 两个都照这个写。"
          : "把它们统一成同一个偏移,照系统提示「当前时刻」那一行写。") +
        "我不替你换算:改错一个就是把一条差几小时的日程写进用户的日历。"
      );
    }
  }
  return undefined;
}

export const END_BEFORE_START_USER_MESSAGE = "结束时间比开始时间早,这条没记上";

/** The refusal when an end is not after its start; undefined when either is missing or unreadable. */
export function checkEndAfterStart(start: unknown, end: unknown): string | undefined {
  if (typeof start !== "string" || typeof end !== "string" || !start || !end) return undefined;
  const s = instantMs(start) ?? Date.parse(start);
  const e = instantMs(end) ?? Date.parse(end);
  if (!Number.isFinite(s) || !Number.isFinite(e) || e > s) return undefined;
  return (
    "结束时间必须晚于开始时间:现在 startAt=" +
    start +
    " endAt=" +
    end +
    (e === s ? "(时长为零)" : "(倒挂)") +
    "。要整体挪动就把新的 startAt 和 endAt 都给上;只想保持原来的时长,就别传 endAt。"
  );
}
