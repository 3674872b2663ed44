// Pointer arithmetic of the hour grids: quarter-hour steps, resize clamps and drag-create spans.
import { QUARTER_MIN } from "./hours";

const MIN_MS = 60_000;

/** Rounds halves away from zero, so dragging up and down behave alike. */
const roundSym = (x: number) => Math.sign(x) * Math.round(Math.abs(x)) || 0;
export const DRAG_START_PX = 4;
export const SHORTEST_MIN = 15;
export const NO_END_MIN = 30;
export const CREATE_SHORT_MIN = 60;

/** Minutes for a vertical pointer travel, in quarter hours. */
export function quarterMinutes(dy: number, hourH: number): number {
  if (!(hourH > 0)) return 0;
  return roundSym(dy / (hourH / 4)) * QUARTER_MIN;
}

/** Whole days for a sideways travel across columns of the given width (70 px until measured). */
export function columnDays(dx: number, columnW: number | undefined): number {
  const w = columnW && columnW > 0 ? columnW : 70;
  return roundSym(dx / w);
}

/** True once the pointer has travelled more than 4 px in either direction. */
export function dragStarted(dx: number, dy: number): boolean {
  return Math.abs(dx) > DRAG_START_PX || Math.abs(dy) > DRAG_START_PX;
}

export type Edge = "start" | "end";

/** The span after dragging one edge by `changeMin`, never shorter than a quarter hour. */
export function resizedSpan(
  start: number,
  end: number | undefined,
  edge: Edge,
  changeMin: number,
): { start: number; end: number } {
  const e = end ?? start + NO_END_MIN * MIN_MS;
  const change = changeMin * MIN_MS;
  if (edge === "end") return { start, end: Math.max(e + change, start + SHORTEST_MIN * MIN_MS) };
  return { start: Math.min(start + change, e - SHORTEST_MIN * MIN_MS), end: e };
}

/** Minutes from the grid's first hour for a pointer height, in quarter hours. */
export function quarterOffset(y: number, hourH: number, fromHour: number): number {
  return fromHour * 60 + quarterMinutes(y, hourH);
}

/** The span a drag-create gives (minutes of the day): from the earlier end, 60 minutes when under 15. */
export function dragCreateSpan(a: number, b: number): { from: number; to: number } {
  const from = Math.min(a, b);
  const to = Math.max(a, b);
  return to - from < SHORTEST_MIN ? { from, to: from + CREATE_SHORT_MIN } : { from, to };
}

/** Whether a drag-create is far enough apart to show its preview. */
export function showsCreatePreview(a: number, b: number): boolean {
  return Math.abs(b - a) >= SHORTEST_MIN;
}

/** A moved occurrence: its start and end shifted by days and minutes. */
export function shiftedSpan(
  start: number,
  end: number | undefined,
  days: number,
  minutes: number,
): { start: number; end?: number } {
  const s = new Date(start);
  const moved = new Date(
    s.getFullYear(),
    s.getMonth(),
    s.getDate() + days,
    s.getHours(),
    s.getMinutes() + minutes,
    s.getSeconds(),
  ).getTime();
  return end === undefined ? { start: moved } : { start: moved, end: moved + (end - start) };
}
