// The month grid: its 42 days and where the chips of a day cell sit.
import { dayjs, dayKey, type TimeInput } from "../dates";

/** 42 day keys from the week start of the month's first day. */
export function monthGridDays(anchor: TimeInput): string[] {
  const first = dayjs(anchor).startOf("month").startOf("week");
  return Array.from({ length: 42 }, (_, i) => dayKey(first.add(i, "day")));
}

const CHIP_FROM_MIN = 7 * 60;
const CHIP_SPAN_MIN = 15 * 60;

/** A chip's position in its cell, 0-100: 07:00-22:00 mapped onto the height; 0 without a time that day. */
export function chipAt(start: number | undefined, day: TimeInput): number {
  if (start === undefined || !Number.isFinite(start) || dayKey(start) !== dayKey(day)) return 0;
  const d = new Date(start);
  const at = ((d.getHours() * 60 + d.getMinutes() - CHIP_FROM_MIN) / CHIP_SPAN_MIN) * 100;
  return Math.min(100, Math.max(0, at));
}

/** Minute of the day that sorts a chip: items without a time of that day come first. */
export function chipSortMinute(start: number | undefined, day: TimeInput): number {
  if (start === undefined || !Number.isFinite(start) || dayKey(start) !== dayKey(day)) return -1;
  const d = new Date(start);
  return d.getHours() * 60 + d.getMinutes();
}

export interface ChipPlacement {
  /** Tops of the chips that fit, in their order. */
  tops: number[];
  /** How many chips are hidden behind the "+" counter. */
  hidden: number;
}

/**
 * Places chips (already in time order) in a cell of height `h`: as many as fit stacked with 1 px gaps,
 * pushed down to their time and apart (forward), then back up inside the cell (backward).
 */
export function placeChips(ats: readonly number[], heights: readonly number[], h: number): ChipPlacement {
  let n = 0;
  let used = 0;
  for (let i = 0; i < heights.length; i++) {
    const need = used + (i ? 1 : 0) + heights[i];
    if (need > h) break;
    used = need;
    n++;
  }
  const tops: number[] = [];
  for (let i = 0; i < n; i++) {
    const wanted = (ats[i] / 100) * h;
    tops.push(i ? Math.max(wanted, tops[i - 1] + heights[i - 1] + 1) : wanted);
  }
  let limit = h;
  for (let i = n - 1; i >= 0; i--) {
    const d = Math.min(tops[i], limit - heights[i]);
    tops[i] = Math.max(0, d);
    limit = d - 1;
  }
  return { tops, hidden: ats.length - n };
}
