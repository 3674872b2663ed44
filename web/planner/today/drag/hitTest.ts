// Drop targets: the attributes views put on their elements, and the hit test under the pointer.
import { dayjs } from "../../dates";
import type { Bucket } from "../../records";

export type DropTarget =
  | { kind: "bucket"; bucket: Bucket; beforeId?: string; parentId?: string | null }
  | { kind: "tag"; tag: string }
  | { kind: "date"; day: string }
  | { kind: "time"; at: string };

export interface DropHit {
  target: DropTarget | null;
  key: string;
  label: string;
  tab: boolean;
}

export const NEST_OFFSET = 32;
export const GHOST_ATTR = "data-drag-ghost";
const DROP_SELECTOR = "[data-drop-bucket],[data-drop-tag],[data-drop-date],[data-drop-at],[data-drop-day]";

export interface RowBox {
  id: string;
  parentId?: string;
  top: number;
  bottom: number;
}

/** Where in a bucket a drop lands; null geometry (rows of different offset parents) gives no place. */
export function insertionPoint(
  rows: readonly RowBox[] | null,
  y: number,
  dx: number,
  merge: boolean,
): { beforeId?: string; parentId: string | null | undefined } {
  if (!rows) return { beforeId: undefined, parentId: undefined };
  let boxes: RowBox[] = [...rows];
  if (merge) {
    const out: RowBox[] = [];
    for (const r of boxes) {
      const parent = r.parentId ? out.find((o) => o.id === r.parentId) : undefined;
      if (parent) parent.bottom = Math.max(parent.bottom, r.bottom);
      else out.push({ ...r });
    }
    boxes = out;
  }
  let at = boxes.findIndex((r) => r.bottom > y);
  if (at >= 0 && y >= (boxes[at].top + boxes[at].bottom) / 2) at++;
  if (at < 0) at = boxes.length;
  const before = boxes[at];
  const above = boxes[at - 1];
  let parentId: string | null = null;
  if (dx >= NEST_OFFSET && above) parentId = above.parentId ?? above.id;
  else if (before?.parentId) parentId = before.parentId;
  return { beforeId: before?.id, parentId };
}

/** The time at a height in a day column: first hour + height / px per hour, to quarter hours. */
export function dayColumnTime(day: string, firstHour: number, hourHeight: number, offsetY: number): string {
  const hours = Math.max(0, offsetY) / (hourHeight > 0 ? hourHeight : 1);
  const minutes = Math.round((hours * 60) / 15) * 15;
  return dayjs(day).startOf("day").add(firstHour, "hour").add(minutes, "minute").toISOString();
}

function rowBoxes(bucketEl: Element, dragged: readonly Element[]): RowBox[] | null {
  const rows = [...bucketEl.querySelectorAll<HTMLElement>("[data-row]")].filter((r) => !dragged.includes(r));
  const slot = bucketEl.querySelector<HTMLElement>("[data-drag-slot]");
  const slotHeight = slot ? slot.getBoundingClientRect().height : 0;
  const parent = rows[0]?.offsetParent ?? null;
  const out: RowBox[] = [];
  for (const r of rows) {
    if (r.offsetParent !== parent) return null;
    const box = r.getBoundingClientRect();
    const shift = slot && slot.compareDocumentPosition(r) & Node.DOCUMENT_POSITION_FOLLOWING ? slotHeight : 0;
    out.push({
      id: r.dataset.row!,
      parentId: r.dataset.rowParent || undefined,
      top: box.top - shift,
      bottom: box.bottom - shift,
    });
  }
  return out;
}

function contains(el: Element, dragged: readonly Element[]): boolean {
  return dragged.some((d) => el.contains(d));
}

function bucketHit(el: HTMLElement, y: number, dragged: readonly Element[], dx: number, rowOffset: number): DropHit {
  const bucket = el.dataset.dropBucket as Bucket;
  const tab = el.dataset.dropTab === "1";
  const target: DropTarget = { kind: "bucket", bucket };
  if (!tab) {
    const place = insertionPoint(rowBoxes(el, dragged), y - rowOffset, dx, dragged.length > 1);
    target.beforeId = place.beforeId;
    target.parentId = place.parentId;
  }
  return { target, key: "b:" + bucket, label: el.dataset.dropLabel || bucket, tab };
}

function targetOf(
  el: HTMLElement,
  y: number,
  dragged: readonly Element[],
  anchorOffset: number,
  dx: number,
  rowOffset: number,
): DropHit | null {
  const d = el.dataset;
  if (d.dropDate !== undefined)
    return {
      target: { kind: "date", day: d.dropDate },
      key: d.dropDate,
      label: dayjs(d.dropDate).format("M月D日"),
      tab: false,
    };
  if (d.dropAt !== undefined) {
    if (contains(el, dragged)) return null;
    return {
      target: { kind: "time", at: d.dropAt },
      key: d.dropAt,
      label: dayjs(d.dropAt).format("HH:mm"),
      tab: false,
    };
  }
  if (d.dropTag !== undefined)
    return {
      target: { kind: "tag", tag: d.dropTag },
      key: "tag:" + d.dropTag,
      label: "添加标签 " + d.dropTag,
      tab: false,
    };
  if (d.dropBucket !== undefined) return bucketHit(el, y, dragged, dx, rowOffset);
  if (d.dropDay !== undefined) {
    const top = el.getBoundingClientRect().top;
    const at = dayColumnTime(d.dropDay, Number(d.dropFrom ?? 0), Number(d.dropHourh ?? 60), y - top - anchorOffset);
    return { target: { kind: "time", at }, key: d.dropDay, label: dayjs(at).format("HH:mm"), tab: false };
  }
  return null;
}

export function hitTestDrop(
  x: number,
  y: number,
  dragged: readonly Element[],
  anchorOffset: number,
  dx: number,
  rowOffset: number,
  elementsAt: (x: number, y: number) => Element[] = (px, py) => document.elementsFromPoint?.(px, py) ?? [],
): DropHit | null {
  for (const el of elementsAt(x, y)) {
    if (el.closest("[" + GHOST_ATTR + "]") || dragged.some((d) => d.contains(el))) continue;
    if (el.closest("[data-drop-reveal]")) return { target: null, key: "filters", label: "分类与标签", tab: false };
    let host = el.closest<HTMLElement>(DROP_SELECTOR);
    while (host) {
      const hit = targetOf(host, y, dragged, anchorOffset, dx, rowOffset);
      if (hit) return hit;
      host = host.parentElement?.closest<HTMLElement>(DROP_SELECTOR) ?? null;
    }
  }
  return null;
}
