import type { Point } from "./windows";

export interface Size {
  width: number;
  height: number;
}

export interface WorkArea {
  x: number;
  y: number;
  width: number;
  height: number;
}

function contains(a: WorkArea, x: number, y: number): boolean {
  return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
}

function overlap(a: WorkArea, p: Point, s: Size): number {
  const w = Math.min(a.x + a.width, p.x + s.width) - Math.max(a.x, p.x);
  const h = Math.min(a.y + a.height, p.y + s.height) - Math.max(a.y, p.y);
  return w > 0 && h > 0 ? w * h : 0;
}

function distance(a: WorkArea, x: number, y: number): number {
  const dx = Math.max(a.x - x, 0, x - (a.x + a.width));
  const dy = Math.max(a.y - y, 0, y - (a.y + a.height));
  return Math.hypot(dx, dy);
}

/**
 * Keeps a window fully on some monitor's work area. Returns the position unchanged when
 * all four corners are visible, a clamped position on the best area otherwise, and null
 * when there is no usable area.
 */
export function placeOnWorkArea(pos: Point, size: Size, areas: WorkArea[]): Point | null {
  const usable = areas.filter((a) => a.width > 0 && a.height > 0);
  if (usable.length === 0) return null;
  const { x, y } = pos;
  const w = size.width;
  const h = size.height;
  const corners: Array<[number, number]> = [
    [x, y],
    [x + w - 1, y],
    [x, y + h - 1],
    [x + w - 1, y + h - 1],
  ];
  if (corners.every(([cx, cy]) => usable.some((a) => contains(a, cx, cy)))) return { x, y };

  const cx = x + w / 2;
  const cy = y + h / 2;
  let target = usable.find((a) => contains(a, cx, cy));
  if (!target) {
    let best = usable[0];
    let bestOverlap = overlap(best, pos, size);
    let bestDist = distance(best, cx, cy);
    for (const a of usable.slice(1)) {
      const o = overlap(a, pos, size);
      const d = distance(a, cx, cy);
      if (o > bestOverlap || (o === bestOverlap && d < bestDist)) {
        best = a;
        bestOverlap = o;
        bestDist = d;
      }
    }
    target = best;
  }
  const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));
  return {
    x: Math.round(clamp(x, target.x, target.x + target.width - w)),
    y: Math.round(clamp(y, target.y, target.y + target.height - h)),
  };
}
