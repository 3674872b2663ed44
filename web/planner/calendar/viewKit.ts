// Pieces every planner view of this folder shares: the clock tick, time texts and callback types.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { dayjs } from "../dates";
import { fitHourHeight } from "./hours";

export type ItemKind = "event" | "todo";
export type OpenFn = (kind: ItemKind, id: string, day?: string) => void;
export type ContextTarget =
  | { kind: "event"; id: string; day: string }
  | { kind: "todo"; id: string }
  | { kind: "slot"; id: string }
  | { kind: "blank"; at: string };
export type ContextFn = (target: ContextTarget, x: number, y: number) => void;
export type CreateFn = (start: string, end: string) => void;
export interface SelLike {
  kind: string;
  id: string;
  day?: string;
}

export const hm = (t: number | string) => dayjs(t).format("HH:mm");
export const spanTimes = (s: number | string, e: number | string) => hm(s) + " – " + hm(e);

/** The current time, refreshed every 30 s. */
export function useNowTick(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(id);
  }, []);
  return now;
}

/** The hour height that fills the measured container, re-measured on resize. */
export function useFitHourHeight(minimum: number, hours: number, kept: number) {
  const ref = useRef<HTMLDivElement>(null);
  const [containerH, setContainerH] = useState(NaN);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setContainerH(el.clientHeight);
    measure();
    const ro = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    ro?.observe(el);
    window.addEventListener("resize", measure);
    return () => {
      ro?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, []);
  return { ref, hourH: fitHourHeight(minimum, hours, kept, containerH) };
}

/** Whether a selection names this item (and, for an event, this day when given). */
export function isSelected(sel: SelLike | null | undefined, kind: string, id: string, day?: string): boolean {
  if (!sel || sel.kind !== kind || sel.id !== id) return false;
  return day === undefined || sel.day === undefined || sel.day === day;
}
