// Turns pointer events on a row into a drag: mouse and pen after 4 px, touch after a long press;
// cancelled by Escape, window blur, lost capture or a move with no button; released on every end.
import { useEffect, useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from "react";
import { dragGhost, type Ghost } from "./ghost";
import { hitTestDrop, type DropHit, type DropTarget } from "./hitTest";
import {
  ARM_VIBRATE_MS,
  MOUSE_THRESHOLD,
  longPressArm,
  lockTouchScroll,
  useTodoDrag,
  vibrate,
  type LongPress,
} from "./dragState";

export interface RowBatch {
  ids: string[];
  rows: HTMLElement[];
}

export interface RowDragOptions {
  id: string;
  onClick?(e: ReactPointerEvent<HTMLElement>): void;
  onDrop(target: DropTarget, batchIds?: string[]): void;
  batch?(): RowBatch | null | undefined;
  onSettle?(rect: DOMRect, rowIds: string[]): void;
  onMove?(dy: number, dragging: boolean): void;
  disabled?: boolean;
  anchorTop?: boolean;
}

export interface RowDragHandlers {
  onPointerDown(e: ReactPointerEvent<HTMLElement>): void;
  onPointerMove(e: ReactPointerEvent<HTMLElement>): void;
  onPointerUp(e: ReactPointerEvent<HTMLElement>): void;
  onPointerCancel(e: ReactPointerEvent<HTMLElement>): void;
  onLostPointerCapture(e: ReactPointerEvent<HTMLElement>): void;
}

interface Press {
  pointerId: number;
  touch: boolean;
  el: HTMLElement;
  x0: number;
  y0: number;
  x: number;
  y: number;
  anchorOffset: number;
  dragging: boolean;
  moved: boolean;
  armed: boolean;
  longPress: LongPress | null;
  ghost: Ghost | null;
  unlock: (() => void) | null;
  lifted: HTMLElement[];
  carry: string[];
  movers: string[];
  batchIds?: string[];
  liftH: number | null;
  more: number;
  rowOffset: number;
  hit: DropHit | null;
  offWindow: (() => void) | null;
}

const childRows = (row: HTMLElement): HTMLElement[] => {
  const bucket = row.closest("[data-drop-bucket]") ?? row.parentElement;
  if (!bucket || !row.dataset.row) return [];
  return [...bucket.querySelectorAll<HTMLElement>("[data-row-parent]")].filter(
    (r) => r.dataset.rowParent === row.dataset.row,
  );
};

const height = (el: Element) => el.getBoundingClientRect().height;

export function useRowDrag(opts: RowDragOptions): {
  dragging: boolean;
  lift: CSSProperties | undefined;
  dy: number;
  handlers: RowDragHandlers;
} {
  const optsRef = useRef(opts);
  optsRef.current = opts;
  const press = useRef<Press | null>(null);
  const [dragging, setDragging] = useState(false);
  const [dy, setDy] = useState(0);

  const publish = (p: Press) => {
    const hit = p.hit;
    const t = hit?.target;
    useTodoDrag.getState().set({
      active: true,
      at: t?.kind === "time" ? t.at : null,
      zone: hit?.key ?? null,
      onTab: !!hit?.tab,
      beforeId: t?.kind === "bucket" ? (t.beforeId ?? null) : null,
      nestId: t?.kind === "bucket" ? (t.parentId ?? null) : null,
      dragId: optsRef.current.id,
      carry: p.carry,
      liftH: p.liftH,
      movers: p.movers,
      more: p.more,
    });
  };

  const test = (p: Press) => {
    p.hit = hitTestDrop(p.x, p.y, p.lifted, p.anchorOffset, p.x - p.x0, p.rowOffset);
    publish(p);
  };

  /** Ends the drag and lets go of everything it held; answers whether it had become a drag. */
  const finish = (p: Press): boolean => {
    if (press.current === p) press.current = null;
    const was = p.dragging;
    p.dragging = false;
    p.ghost?.destroy();
    p.ghost = null;
    p.unlock?.();
    p.unlock = null;
    p.longPress?.end();
    p.offWindow?.();
    p.offWindow = null;
    if (was) {
      useTodoDrag.getState().set({ active: false });
      optsRef.current.onMove?.(0, false);
      setDragging(false);
      setDy(0);
    }
    try {
      if (p.el.hasPointerCapture?.(p.pointerId)) p.el.releasePointerCapture(p.pointerId);
    } catch {
      /* capture already gone */
    }
    return was;
  };

  const cancel = (p: Press) => {
    const rect = p.ghost?.rect();
    const was = finish(p);
    if (was && p.batchIds && p.moved && rect)
      optsRef.current.onSettle?.(
        rect,
        p.lifted.map((r) => r.dataset.row ?? ""),
      );
  };

  const begin = (p: Press) => {
    const o = optsRef.current;
    const b = o.batch?.();
    const row = p.el;
    const parentId = row.dataset.rowParent;
    const inBatch = b && b.rows.some((r) => r === row || (parentId && r.dataset.row === parentId));
    if (b && inBatch && b.ids.length > 1) {
      const others = b.rows.filter((r) => r !== row);
      const lifted = [row, ...childRows(row)];
      for (const r of others)
        if (!lifted.includes(r)) lifted.push(r, ...childRows(r).filter((c) => !lifted.includes(c)));
      p.lifted = lifted;
      p.carry = lifted.map((r) => r.dataset.row ?? "").filter((id) => id && id !== o.id);
      p.liftH = lifted.slice(0, 3).reduce((s, r) => s + height(r), 0);
      p.more = Math.max(0, lifted.length - 3);
      p.movers = b.ids;
      p.batchIds = b.ids;
      p.rowOffset = p.y0 - lifted[0].getBoundingClientRect().top;
      p.ghost = dragGhost(lifted.slice(0, 1), 0.6, { count: b.ids.length, layers: others.length, fly: others });
    } else {
      const kids = childRows(row);
      p.lifted = [row, ...kids];
      p.carry = kids.map((r) => r.dataset.row!);
      p.liftH = row.dataset.row ? p.lifted.reduce((s, r) => s + height(r), 0) : null;
      p.rowOffset = 0;
      p.ghost = dragGhost(p.lifted, 0.6);
    }
    p.dragging = true;
    setDragging(true);
  };

  const watchWindow = (p: Press) => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopImmediatePropagation();
      cancel(p);
    };
    const onBlur = () => cancel(p);
    const onScroll = () => {
      if (p.dragging) test(p);
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("blur", onBlur);
    window.addEventListener("scroll", onScroll, true);
    p.offWindow = () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("scroll", onScroll, true);
    };
  };

  useEffect(
    () => () => {
      if (press.current) finish(press.current);
    },
    [],
  );

  const handlers: RowDragHandlers = {
    onPointerDown(e) {
      const o = optsRef.current;
      if (e.button !== 0 || o.disabled || press.current) return;
      const el = e.currentTarget;
      const p: Press = {
        pointerId: e.pointerId,
        touch: e.pointerType === "touch",
        el,
        x0: e.clientX,
        y0: e.clientY,
        x: e.clientX,
        y: e.clientY,
        anchorOffset: o.anchorTop ? e.clientY - el.getBoundingClientRect().top : 0,
        dragging: false,
        moved: false,
        armed: false,
        longPress: null,
        ghost: null,
        unlock: null,
        lifted: [],
        carry: [],
        movers: [],
        liftH: null,
        more: 0,
        rowOffset: 0,
        hit: null,
        offWindow: null,
      };
      press.current = p;
      try {
        el.setPointerCapture(e.pointerId);
      } catch {
        /* synthetic pointers cannot be captured */
      }
      watchWindow(p);
      if (p.touch) {
        p.longPress = longPressArm(() => {
          if (press.current !== p) return;
          p.armed = true;
          p.unlock = lockTouchScroll();
          vibrate(ARM_VIBRATE_MS);
          begin(p);
          if (p.batchIds) test(p);
        });
        p.longPress.down(e.clientX, e.clientY);
      }
    },
    onPointerMove(e) {
      const p = press.current;
      if (!p || e.pointerId !== p.pointerId) return;
      if (e.buttons === 0 && (p.dragging || !p.touch)) return cancel(p);
      p.x = e.clientX;
      p.y = e.clientY;
      if (!p.dragging) {
        if (p.touch) {
          if (p.longPress && !p.longPress.move(e.clientX, e.clientY)) finish(p);
          return;
        }
        if (Math.hypot(p.x - p.x0, p.y - p.y0) < MOUSE_THRESHOLD) return;
        begin(p);
      }
      p.moved = true;
      const d = p.y - p.y0;
      p.ghost?.move(p.x - p.x0, d);
      setDy(d);
      optsRef.current.onMove?.(d, true);
      test(p);
    },
    onPointerUp(e) {
      const p = press.current;
      if (!p || e.pointerId !== p.pointerId) return;
      p.x = e.clientX;
      p.y = e.clientY;
      if (p.dragging && p.moved) p.hit = hitTestDrop(p.x, p.y, p.lifted, p.anchorOffset, p.x - p.x0, p.rowOffset);
      const rect = p.ghost?.rect();
      const was = finish(p);
      const o = optsRef.current;
      if (was) {
        if (!p.moved) return; // a long press released in place
        if (p.hit?.target) o.onDrop(p.hit.target, p.batchIds);
        if (p.batchIds && rect)
          o.onSettle?.(
            rect,
            p.lifted.map((r) => r.dataset.row ?? ""),
          );
        return;
      }
      if (!p.armed) o.onClick?.(e);
    },
    onPointerCancel(e) {
      const p = press.current;
      if (p && e.pointerId === p.pointerId) cancel(p);
    },
    onLostPointerCapture(e) {
      const p = press.current;
      if (p && e.pointerId === p.pointerId) cancel(p);
    },
  };

  return { dragging, lift: dragging ? { visibility: "hidden" } : undefined, dy, handlers };
}
