// Puts keyboard focus back somewhere sensible when the focused element is removed from the page
// (a deleted row, a closed panel): the next sibling of the removed part, else the previous one,
// else its parent.

interface Level {
  el: Element;
  parent: Element | null;
  next: Element | null;
  prev: Element | null;
}

const FIELD = new Set(["INPUT", "SELECT", "TEXTAREA", "BUTTON"]);

export function isFocusable(el: Element): boolean {
  if (el instanceof HTMLAnchorElement && el.hasAttribute("href")) return true;
  if (FIELD.has(el.tagName)) return !(el as HTMLButtonElement).disabled;
  const tab = el.getAttribute("tabindex");
  return tab !== null && tab.trim() !== "" && Number(tab) !== -1;
}

function firstFocusable(root: Element): HTMLElement | null {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if (isFocusable(n as Element)) return n as HTMLElement;
  return null;
}

function moveFocusTo(el: Element): void {
  const target = isFocusable(el) ? (el as HTMLElement) : firstFocusable(el);
  if (target) return target.focus();
  (el as HTMLElement).tabIndex = -1;
  (el as HTMLElement).focus();
}

/** Installs the watcher on a document; returns its removal. */
export function installFocusRestore(doc: Document = document): () => void {
  let levels: Level[] = [];

  const record = (e: Event) => {
    const start = e.target instanceof Element ? e.target : null;
    levels = [];
    for (let el = start; el && el !== doc.body && el !== doc.documentElement; el = el.parentElement) {
      levels.push({ el, parent: el.parentElement, next: el.nextElementSibling, prev: el.previousElementSibling });
    }
  };

  const check = () => {
    if (!levels.length || levels[0].el.isConnected) return;
    const active = doc.activeElement;
    if (active && active !== doc.body) return; // focus has moved on by itself
    let pick: Level | null = null;
    for (const level of levels) if (!level.el.isConnected && level.parent?.isConnected) pick = level;
    levels = [];
    if (!pick) return;
    const to = [pick.next, pick.prev].find((s) => s?.isConnected) ?? pick.parent;
    if (to) moveFocusTo(to);
  };

  doc.addEventListener("focusin", record, true);
  const observer = new MutationObserver(check);
  observer.observe(doc.body, { childList: true, subtree: true });
  return () => {
    doc.removeEventListener("focusin", record, true);
    observer.disconnect();
  };
}
