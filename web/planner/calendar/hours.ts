// Hour grids: the hour range a day needs, lanes for overlapping items, and block boxes.
export const DEFAULT_FROM_HOUR = 8;
export const DEFAULT_TO_HOUR = 22;
export const QUARTER_MIN = 15;
const MIN_MS = 60_000;

/** The hours to draw: 08-22 widened to every given time (an hour with minutes counts up to the next). */
export function fitHourRange(times: readonly number[]): [number, number] {
  let from = DEFAULT_FROM_HOUR;
  let to = DEFAULT_TO_HOUR;
  for (const t of times) {
    if (!Number.isFinite(t)) continue;
    const d = new Date(t);
    const h = d.getHours();
    from = Math.min(from, h);
    to = Math.max(to, d.getMinutes() || d.getSeconds() || d.getMilliseconds() ? h + 1 : h);
  }
  from = Math.max(0, from);
  to = Math.min(24, to);
  if (to < from + 1) to = from + 1;
  return [from, to];
}

/** Pixels from the top of the grid for a time. */
export function yOf(t: number, from: number, hourH: number): number {
  const d = new Date(t);
  const dayStart = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  return ((t - dayStart) / 3_600_000 - from) * hourH;
}

export interface GridItem {
  key: string;
  kind: "event" | "todo" | "slot" | "draft";
  start: number;
  end: number;
}

export interface Laned<T extends GridItem> {
  item: T;
  lane: number;
  lanes: number;
}

/** A small binary min-heap over numbers compared by `less`. */
function heap<T>(less: (a: T, b: T) => boolean) {
  const a: T[] = [];
  const up = (i: number) => {
    while (i > 0) {
      const p = (i - 1) >> 1;
      if (!less(a[i], a[p])) break;
      [a[i], a[p]] = [a[p], a[i]];
      i = p;
    }
  };
  const down = (i: number) => {
    for (;;) {
      const l = 2 * i + 1;
      const r = l + 1;
      let m = i;
      if (l < a.length && less(a[l], a[m])) m = l;
      if (r < a.length && less(a[r], a[m])) m = r;
      if (m === i) return;
      [a[i], a[m]] = [a[m], a[i]];
      i = m;
    }
  };
  return {
    get size() {
      return a.length;
    },
    peek: () => a[0],
    push(v: T) {
      a.push(v);
      up(a.length - 1);
    },
    pop(): T {
      const top = a[0];
      const last = a.pop()!;
      if (a.length) {
        a[0] = last;
        down(0);
      }
      return top;
    },
  };
}

/** Side-by-side lanes: clusters of overlapping items share the width, each item in its lowest free lane. */
export function layoutLanes<T extends GridItem>(items: readonly T[]): Laned<T>[] {
  const sorted = [...items].sort((a, b) => a.start - b.start || a.end - b.end);
  const out: Laned<T>[] = [];
  let clusterFrom = 0;
  let lanes = 0;
  let latest = -Infinity;
  // Lanes still busy (by their last end) and lanes free again (by number); starts only grow.
  let busy = heap<[number, number]>((x, y) => x[0] < y[0]);
  let free = heap<number>((x, y) => x < y);
  const close = () => {
    for (let i = clusterFrom; i < out.length; i++) out[i].lanes = lanes;
    clusterFrom = out.length;
    lanes = 0;
    busy = heap<[number, number]>((x, y) => x[0] < y[0]);
    free = heap<number>((x, y) => x < y);
  };
  for (const item of sorted) {
    if (out.length > clusterFrom && item.start >= latest) close();
    while (busy.size && busy.peek()[0] <= item.start) free.push(busy.pop()[1]);
    const lane = free.size ? free.pop() : lanes++;
    busy.push([item.end, lane]);
    out.push({ item, lane, lanes: 1 });
    latest = out.length - clusterFrom === 1 ? item.end : Math.max(latest, item.end);
  }
  close();
  return out;
}

export interface BlockBox {
  left: number;
  width: number;
  top: number;
  height: number;
}

function nextMidnight(d0: number): number {
  const d = new Date(d0);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
}

/** Where a laid-out item sits: percentages across, pixels down (its span clipped to the day). */
export function blockBox(l: Laned<GridItem>, dayStart: number, from: number, hourH: number, dayEnd?: number): BlockBox {
  const d0 = dayStart;
  const d1 = dayEnd ?? nextMidnight(d0);
  const start = Math.max(l.item.start, d0);
  const end = Math.min(l.item.end, d1);
  const minutes = (end - start) / MIN_MS;
  const floor = l.item.kind === "todo" ? 28 : 20;
  return {
    left: (l.lane / l.lanes) * 100,
    width: 100 / l.lanes,
    top: Math.max(0, ((start - d0) / 3_600_000 - from) * hourH),
    height: Math.max((minutes / 60) * hourH - 2, floor),
  };
}

/** The hour height that fills the container, never below the minimum. */
export function fitHourHeight(minimum: number, hours: number, kept: number, containerH: number): number {
  if (!(hours > 0) || !Number.isFinite(containerH)) return minimum;
  return Math.max(minimum, (containerH - kept) / hours);
}
