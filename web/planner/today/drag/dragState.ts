// The shared drag state views read to draw placeholders, the long-press arming of touch drags,
// and the counted touch-scroll lock.
import { create } from "zustand";

export interface TodoDragFields {
  active: boolean;
  at: string | null;
  zone: string | null;
  onTab: boolean;
  beforeId: string | null;
  nestId: string | null;
  dragId: string | null;
  carry: string[];
  liftH: number | null;
  movers: string[];
  more: number;
}

export interface TodoDragState extends TodoDragFields {
  /** Replaces every field; missing ones take their defaults. */
  set(partial: Partial<TodoDragFields>): void;
}

export const DRAG_DEFAULTS: TodoDragFields = {
  active: false,
  at: null,
  zone: null,
  onTab: false,
  beforeId: null,
  nestId: null,
  dragId: null,
  carry: [],
  liftH: null,
  movers: [],
  more: 0,
};

export const useTodoDrag = create<TodoDragState>()((set) => ({
  ...DRAG_DEFAULTS,
  set: (partial) => set({ ...DRAG_DEFAULTS, ...partial }),
}));

export const LONG_PRESS_MS = 350;
export const TOUCH_SLOP = 8;
export const MOUSE_THRESHOLD = 4;
export const ARM_VIBRATE_MS = 10;

export type ArmPhase = "idle" | "pending" | "armed" | "abandoned";

export interface LongPress {
  readonly phase: ArmPhase;
  down(x: number, y: number): void;
  /** False once the finger moved too far too early (the page scrolls instead). */
  move(x: number, y: number): boolean;
  end(): void;
}

/** A press held 350 ms within 8 px arms; moving further first abandons it. */
export function longPressArm(
  onArm: () => void,
  timers: { set: (fn: () => void, ms: number) => unknown; clear: (h: unknown) => void } = {
    set: (fn, ms) => setTimeout(fn, ms),
    clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  },
): LongPress {
  let phase: ArmPhase = "idle";
  let x0 = 0;
  let y0 = 0;
  let timer: unknown = null;
  const stop = () => {
    if (timer !== null) timers.clear(timer);
    timer = null;
  };
  return {
    get phase() {
      return phase;
    },
    down(x, y) {
      stop();
      x0 = x;
      y0 = y;
      phase = "pending";
      timer = timers.set(() => {
        timer = null;
        if (phase !== "pending") return;
        phase = "armed";
        onArm();
      }, LONG_PRESS_MS);
    },
    move(x, y) {
      if (phase === "pending" && Math.hypot(x - x0, y - y0) > TOUCH_SLOP) {
        stop();
        phase = "abandoned";
      }
      return phase !== "abandoned";
    },
    end() {
      stop();
      phase = "idle";
    },
  };
}

let locks = 0;
const blockTouchMove = (e: TouchEvent) => {
  if (e.cancelable) e.preventDefault();
};

export function touchScrollLocked(): boolean {
  return locks > 0;
}

/** While any lock is held, touch moves do not scroll the page; each release counts once. */
export function lockTouchScroll(): () => void {
  if (locks++ === 0 && typeof document !== "undefined")
    document.addEventListener("touchmove", blockTouchMove, { passive: false });
  let released = false;
  return () => {
    if (released) return;
    released = true;
    if (--locks === 0 && typeof document !== "undefined") document.removeEventListener("touchmove", blockTouchMove);
  };
}

/** A short buzz where the device can; the shell's web view has no vibration. */
export function vibrate(ms: number): void {
  if (typeof navigator !== "undefined" && typeof navigator.vibrate === "function") {
    try {
      navigator.vibrate(ms);
    } catch {
      /* not allowed here */
    }
  }
}
