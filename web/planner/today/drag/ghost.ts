// The floating copy of the dragged rows: a card of cloned rows in a fixed layer over the window.
import { GHOST_ATTR } from "./hitTest";

export const GHOST_Z = "2147483647";
export const STACK_LAYERS_MAX = 2;
export const STACK_STEP_X = 6;
export const STACK_STEP_Y = 4;
export const FLY_MS = 180;
export const FLY_EASE = "cubic-bezier(.2,.7,.2,1)";
const STRIP = ["id", "data-row", "data-row-parent", "data-testid"];

export interface GhostStack {
  count: number;
  layers: number;
  /** Other picked rows that fly into the stack. */
  fly: readonly Element[];
}

export interface Ghost {
  move(dx: number, dy: number): void;
  rect(): DOMRect;
  destroy(): void;
}

export function badgeText(count: number): string {
  return count > 99 ? "99+" : String(count);
}

export function reducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

function copyStyles(from: Element, to: HTMLElement): void {
  const cs = getComputedStyle(from);
  let text = "";
  for (let i = 0; i < cs.length; i++) {
    const name = cs[i];
    text += name + ":" + cs.getPropertyValue(name) + ";";
  }
  to.style.cssText = text;
  const kids = from.children;
  const cloneKids = to.children;
  for (let i = 0; i < kids.length && i < cloneKids.length; i++) copyStyles(kids[i], cloneKids[i] as HTMLElement);
}

function strip(el: Element): void {
  for (const a of [...el.attributes])
    if (STRIP.includes(a.name) || a.name.startsWith("data-drop-")) el.removeAttribute(a.name);
  for (const c of el.children) strip(c);
}

function cloneRow(source: Element): HTMLElement {
  const clone = source.cloneNode(true) as HTMLElement;
  copyStyles(source, clone);
  strip(clone);
  clone.style.pointerEvents = "none";
  clone.style.transition = "none";
  clone.style.animation = "none";
  clone.style.visibility = "visible";
  clone.style.opacity = "1";
  clone.style.margin = "0";
  return clone;
}

function box(elements: readonly Element[]): DOMRect {
  const rects = elements.map((e) => e.getBoundingClientRect());
  const left = Math.min(...rects.map((r) => r.left));
  const top = Math.min(...rects.map((r) => r.top));
  const right = Math.max(...rects.map((r) => r.right));
  const bottom = Math.max(...rects.map((r) => r.bottom));
  return new DOMRect(left, top, right - left, bottom - top);
}

export function dragGhost(elements: readonly Element[], opacity = 0.6, stack?: GhostStack): Ghost {
  const layer = document.createElement("div");
  layer.setAttribute(GHOST_ATTR, "1");
  layer.className = "drag-ghost-layer";
  Object.assign(layer.style, {
    position: "fixed",
    inset: "0",
    zIndex: GHOST_Z,
    pointerEvents: "none",
    overflow: "hidden",
  });
  const start = box(elements);
  const card = document.createElement("div");
  card.className = "drag-ghost-card";
  const radius = elements[0] ? getComputedStyle(elements[0]).borderRadius : "";
  Object.assign(card.style, {
    position: "absolute",
    left: start.left + "px",
    top: start.top + "px",
    width: start.width + "px",
    height: start.height + "px",
    opacity: String(opacity),
    borderRadius: radius || "12px",
    willChange: "transform",
  });
  const observers: MutationObserver[] = [];
  for (const el of elements) {
    const r = el.getBoundingClientRect();
    const holder = document.createElement("div");
    Object.assign(holder.style, {
      position: "absolute",
      left: r.left - start.left + "px",
      top: r.top - start.top + "px",
      width: r.width + "px",
      height: r.height + "px",
    });
    let clone = cloneRow(el);
    holder.appendChild(clone);
    card.appendChild(holder);
    if (typeof MutationObserver !== "undefined") {
      const mo = new MutationObserver(() => {
        const next = cloneRow(el);
        holder.replaceChild(next, clone);
        clone = next;
      });
      mo.observe(el, { subtree: true, childList: true, characterData: true });
      observers.push(mo);
    }
  }
  if (stack) {
    const layers = Math.min(STACK_LAYERS_MAX, Math.max(0, stack.layers));
    for (let i = layers; i >= 1; i--) {
      const back = document.createElement("div");
      back.className = "drag-ghost-layer-card";
      Object.assign(back.style, {
        position: "absolute",
        left: STACK_STEP_X * i + "px",
        right: STACK_STEP_X * i + "px",
        top: STACK_STEP_Y * i + "px",
        height: "100%",
        borderRadius: radius || "12px",
        zIndex: "-" + i,
      });
      card.appendChild(back);
    }
    const badge = document.createElement("div");
    badge.className = "drag-ghost-badge";
    badge.textContent = badgeText(stack.count);
    card.appendChild(badge);
    if (!reducedMotion()) {
      for (const other of stack.fly) {
        const r = other.getBoundingClientRect();
        const fly = cloneRow(other);
        Object.assign(fly.style, {
          position: "fixed",
          left: r.left + "px",
          top: r.top + "px",
          width: r.width + "px",
          height: r.height + "px",
        });
        layer.appendChild(fly);
        fly.animate?.(
          [
            { transform: "none", opacity: 1 },
            { transform: `translate(${start.left - r.left}px, ${start.top - r.top}px) scale(.9)`, opacity: 0 },
          ],
          { duration: FLY_MS, easing: FLY_EASE, fill: "forwards" },
        );
        setTimeout(() => fly.remove(), 250);
      }
    }
  }
  layer.appendChild(card);
  document.body.appendChild(layer);
  let offset = { dx: 0, dy: 0 };
  return {
    move(dx, dy) {
      offset = { dx, dy };
      card.style.transform = `translate3d(${dx}px, ${dy}px, 0)`;
    },
    rect() {
      return new DOMRect(start.left + offset.dx, start.top + offset.dy, start.width, start.height);
    },
    destroy() {
      for (const mo of observers) mo.disconnect();
      layer.remove();
    },
  };
}
