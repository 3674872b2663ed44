// After a batch drop or cancel: the rows fly from the ghost's last place to their new places, or,
// when none of them is visible, a card shrinks from the ghost into the bucket's tab or header.
import { byIdAttr } from "../../calendar/dom";
import { FLY_EASE, reducedMotion } from "../drag/ghost";

export const SETTLE_MS = 220;
export const SETTLE_STAGGER_MS = 24;
export const SHRINK_MS = 200;

/** How far to scroll a row of tabs so the tab shows: 8 px margin, 28 px kept free at the right. */
export function rowScrollDelta(
  tab: { left: number; right: number },
  row: { left: number; right: number },
  overflows: boolean,
): number {
  if (!overflows) return 0;
  if (tab.left < row.left) return tab.left - row.left - 8;
  if (tab.right > row.right - 28) return tab.right - (row.right - 28) + 8;
  return 0;
}

export function scrollIntoRow(tab: HTMLElement, row: HTMLElement): void {
  const d = rowScrollDelta(tab.getBoundingClientRect(), row.getBoundingClientRect(), row.scrollWidth > row.clientWidth);
  if (d) row.scrollLeft += d;
}

/** Where each visible row is now, to slide the rows that only shifted after a drop. */
export function rowPlaces(root: ParentNode = document): Map<string, DOMRect> {
  const out = new Map<string, DOMRect>();
  for (const el of root.querySelectorAll<HTMLElement>("[data-row]")) {
    if (el.offsetHeight > 0) out.set(el.dataset.row!, el.getBoundingClientRect());
  }
  return out;
}

export function settleRows(
  from: DOMRect,
  ids: readonly string[],
  bucket: string | null,
  before: ReadonlyMap<string, DOMRect> = new Map(),
  root: ParentNode = document,
): void {
  if (reducedMotion() || typeof requestAnimationFrame === "undefined") return;
  requestAnimationFrame(() => {
    const moved = new Set(ids);
    for (const [id, was] of before) {
      if (moved.has(id)) continue;
      const el = root.querySelector<HTMLElement>(byIdAttr("data-row", id));
      if (!el || el.offsetHeight === 0) continue;
      const dy = was.top - el.getBoundingClientRect().top;
      if (Math.abs(dy) < 1) continue;
      el.animate?.([{ transform: `translateY(${dy}px)` }, { transform: "none" }], {
        duration: SETTLE_MS,
        easing: FLY_EASE,
      });
    }
    const rows = ids
      .map((id) => root.querySelector<HTMLElement>(byIdAttr("data-row", id)))
      .filter((r): r is HTMLElement => !!r && r.offsetHeight > 0);
    if (rows.length) {
      rows.forEach((row, i) => {
        const to = row.getBoundingClientRect();
        row.animate?.(
          [{ transform: `translate(${from.left - to.left}px, ${from.top - to.top}px)` }, { transform: "none" }],
          {
            duration: SETTLE_MS,
            delay: i * SETTLE_STAGGER_MS,
            easing: FLY_EASE,
            fill: "backwards",
          },
        );
      });
      return;
    }
    if (!bucket) return;
    const into =
      root.querySelector<HTMLElement>(`[data-drop-tab="1"]${byIdAttr("data-drop-bucket", bucket)}`) ??
      root.querySelector<HTMLElement>(`section${byIdAttr("data-drop-bucket", bucket)}`);
    if (!into) return;
    const to = into.getBoundingClientRect();
    const card = document.createElement("div");
    card.className = "settle-card";
    Object.assign(card.style, {
      position: "fixed",
      left: from.left + "px",
      top: from.top + "px",
      width: from.width + "px",
      height: from.height + "px",
      pointerEvents: "none",
      zIndex: "2147483646",
    });
    document.body.appendChild(card);
    const dx = to.left + to.width / 2 - (from.left + from.width / 2);
    const dy = to.top + to.height / 2 - (from.top + from.height / 2);
    const anim = card.animate?.(
      [
        { transform: "none", opacity: 1 },
        { transform: `translate(${dx}px, ${dy}px) scale(0.1)`, opacity: 0.4 },
      ],
      {
        duration: SHRINK_MS,
        easing: FLY_EASE,
        fill: "forwards",
      },
    );
    if (anim) anim.onfinish = () => card.remove();
    else card.remove();
  });
}
