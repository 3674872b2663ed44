// Pointer gestures of the hour grids: moving an event, resizing an edge, drawing a new event.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { dayjs } from "../dates";
import type { ScheduleEvent } from "../records";
import { commitResize, moveOccurrence, type Resizable } from "./actions";
import { columnDays, dragCreateSpan, dragStarted, quarterMinutes, quarterOffset, type Edge } from "./gestures";

/** Follows one pointer until release; Escape or leaving the window cancels. */
function track(
  e: ReactPointerEvent,
  onMove: (dx: number, dy: number, ev: PointerEvent) => void,
  onEnd: (commit: boolean, dx: number, dy: number) => void,
): void {
  const x0 = e.clientX;
  const y0 = e.clientY;
  const target = e.currentTarget as Element;
  try {
    target.setPointerCapture?.(e.pointerId);
  } catch {
    /* the pointer is already gone */
  }
  let last = { dx: 0, dy: 0 };
  const move = (ev: PointerEvent) => {
    last = { dx: ev.clientX - x0, dy: ev.clientY - y0 };
    onMove(last.dx, last.dy, ev);
  };
  const finish = (commit: boolean) => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointercancel", cancel);
    window.removeEventListener("keydown", key, true);
    window.removeEventListener("blur", cancel);
    onEnd(commit, last.dx, last.dy);
  };
  const up = (ev: PointerEvent) => {
    last = { dx: ev.clientX - x0, dy: ev.clientY - y0 };
    finish(true);
  };
  const cancel = () => finish(false);
  const key = (ev: KeyboardEvent) => {
    if (ev.key !== "Escape") return;
    ev.stopPropagation();
    finish(false);
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
  window.addEventListener("pointercancel", cancel);
  window.addEventListener("keydown", key, true);
  window.addEventListener("blur", cancel);
}

export interface MoveState {
  key: string;
  days: number;
  minutes: number;
}

export interface MoveSource {
  key: string;
  ev: ScheduleEvent;
  day: string;
  startAt: string;
  endAt?: string;
}

/** Drags an event block by quarter hours (and, in the week grid, by columns); a plain click opens it. */
export function useEventMove(opts: {
  hourH: number;
  grid: boolean;
  columnWidth: () => number | undefined;
  onOpen: (src: MoveSource) => void;
}) {
  const [moving, setMoving] = useState<MoveState | null>(null);
  const ref = useRef(opts);
  ref.current = opts;
  const start = useCallback((e: ReactPointerEvent, src: MoveSource) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    let started = false;
    const delta = (dx: number, dy: number) => ({
      days: ref.current.grid ? columnDays(dx, ref.current.columnWidth()) : 0,
      minutes: quarterMinutes(dy, ref.current.hourH),
    });
    track(
      e,
      (dx, dy) => {
        if (!started && !dragStarted(dx, dy)) return;
        started = true;
        setMoving({ key: src.key, ...delta(dx, dy) });
      },
      (commit, dx, dy) => {
        setMoving(null);
        if (!commit) return;
        if (!started) return ref.current.onOpen(src);
        const { days, minutes } = delta(dx, dy);
        moveOccurrence(src.ev, src.day, src.startAt, src.endAt, days, minutes);
      },
    );
  }, []);
  return { moving, start };
}

export interface ResizeState {
  key: string;
  edge: Edge;
  change: number;
}

/** Drags a block's top or bottom grip by quarter hours. */
export function useEdgeResize(hourH: number) {
  const [resizing, setResizing] = useState<ResizeState | null>(null);
  const h = useRef(hourH);
  h.current = hourH;
  const start = useCallback((e: ReactPointerEvent, key: string, edge: Edge, item: Resizable) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    track(
      e,
      (_dx, dy) => setResizing({ key, edge, change: quarterMinutes(dy, h.current) }),
      (commit, _dx, dy) => {
        setResizing(null);
        if (commit) commitResize(item, edge, quarterMinutes(dy, h.current));
      },
    );
  }, []);
  return { resizing, start };
}

export interface CreateState {
  day: string;
  a: number;
  b: number;
}

/** Draws a new event's span on empty grid space (minutes of the day, quarter hours). */
export function useDragCreate(opts: {
  hourH: number;
  fromHour: number;
  onCreate: (start: string, end: string) => void;
}) {
  const [preview, setPreview] = useState<CreateState | null>(null);
  const ref = useRef(opts);
  ref.current = opts;
  const start = useCallback((e: ReactPointerEvent<HTMLElement>, day: string) => {
    if (e.button !== 0 || e.target !== e.currentTarget) return;
    const top = e.currentTarget.getBoundingClientRect().top;
    const a = quarterOffset(e.clientY - top, ref.current.hourH, ref.current.fromHour);
    let b = a;
    track(
      e,
      (_dx, dy) => {
        b = quarterOffset(e.clientY - top + dy, ref.current.hourH, ref.current.fromHour);
        setPreview({ day, a, b });
      },
      (commit) => {
        setPreview(null);
        if (!commit) return;
        const { from, to } = dragCreateSpan(a, b);
        const d0 = dayjs(day).startOf("day");
        ref.current.onCreate(d0.add(from, "minute").toISOString(), d0.add(to, "minute").toISOString());
      },
    );
  }, []);
  useEffect(() => () => setPreview(null), []);
  return { preview, start };
}
