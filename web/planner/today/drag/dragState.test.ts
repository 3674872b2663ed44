import { describe, expect, it } from "vitest";
import { DRAG_DEFAULTS, longPressArm, lockTouchScroll, touchScrollLocked, useTodoDrag } from "./dragState";

function fakeTimers() {
  let pending: (() => void) | null = null;
  return {
    timers: { set: (fn: () => void) => ((pending = fn), 1), clear: () => void (pending = null) },
    fire: () => pending?.(),
    get waiting() {
      return pending !== null;
    },
  };
}

describe("longPressArm", () => {
  it("arms after the hold when the finger stays within 8 px", () => {
    const t = fakeTimers();
    let armed = 0;
    const lp = longPressArm(() => armed++, t.timers);
    lp.down(100, 100);
    expect(lp.phase).toBe("pending");
    expect(lp.move(105, 106)).toBe(true);
    t.fire();
    expect([lp.phase, armed]).toEqual(["armed", 1]);
    expect(lp.move(200, 200)).toBe(true);
    lp.end();
    expect(lp.phase).toBe("idle");
  });
  it("a finger that scrolls (9 px) before the hold abandons the gesture and never arms", () => {
    const t = fakeTimers();
    let armed = 0;
    const lp = longPressArm(() => armed++, t.timers);
    lp.down(0, 0);
    expect(lp.move(0, 9)).toBe(false);
    expect([lp.phase, t.waiting]).toEqual(["abandoned", false]);
    t.fire();
    expect(armed).toBe(0);
  });
});

describe("lockTouchScroll", () => {
  it("counts holders and releases each once", () => {
    const a = lockTouchScroll();
    const b = lockTouchScroll();
    a();
    a();
    expect(touchScrollLocked()).toBe(true);
    const ev = new Event("touchmove", { cancelable: true });
    document.dispatchEvent(ev);
    expect(ev.defaultPrevented).toBe(true);
    b();
    expect(touchScrollLocked()).toBe(false);
    const free = new Event("touchmove", { cancelable: true });
    document.dispatchEvent(free);
    expect(free.defaultPrevented).toBe(false);
  });
});

describe("useTodoDrag", () => {
  it("set replaces every field, missing ones taking their defaults", () => {
    useTodoDrag.getState().set({ active: true, zone: "b:open", carry: ["x"], more: 2 });
    useTodoDrag.getState().set({ active: true, zone: "tag:家" });
    const { set: _set, ...fields } = useTodoDrag.getState();
    expect(fields).toEqual({ ...DRAG_DEFAULTS, active: true, zone: "tag:家" });
  });
});
