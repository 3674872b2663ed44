// Opening a search hit: the view, the pane and the search target that the receiving view selects,
// and the Ctrl/Cmd+K rule of the search button.
import type { AppView } from "../../shell/views";
import { workspaceHitId, type SearchTarget } from "./search";

/** What opening a hit changes elsewhere in the program. */
export interface SearchNav {
  setView(view: AppView): void;
  setPane(pane: "list" | "line"): void;
  setAnchor(day: string): void;
  setActiveSession(id: string): void;
  clearSettingsFocus(): void;
  searchTarget(): unknown;
  setSearchTarget(target: SearchTarget | null): void;
}

export function hitView(kind: SearchTarget["kind"]): AppView {
  return kind === "goal" ? "goals" : kind === "habit" ? "habits" : kind === "memory" ? "settings" : "today";
}

export function openSearchHit(target: SearchTarget, onNavigate: ((view: string) => void) | undefined, nav: SearchNav): void {
  const view = hitView(target.kind);
  if (target.kind === "event") {
    if (target.day) nav.setAnchor(target.day);
    nav.setPane("line");
  } else if (target.kind === "todo") nav.setPane("list");
  else if (target.kind === "chat") nav.setActiveSession(target.id);
  else if (target.kind === "memory") nav.clearSettingsFocus();
  nav.setView(view);
  onNavigate?.(target.kind === "chat" ? "chat" : view);
  nav.setSearchTarget(target);
}

/** Clears the search target only while it is still this very target. */
export function clearSearchTarget(target: SearchTarget, nav: Pick<SearchNav, "searchTarget" | "setSearchTarget">): void {
  if (nav.searchTarget() === target) nav.setSearchTarget(null);
}

/** Focuses the hit's element without scrolling, then scrolls it to the middle, and clears the target. */
export function focusWorkspaceHit(target: SearchTarget, nav: Pick<SearchNav, "searchTarget" | "setSearchTarget">, doc: Document = document): void {
  const el = doc.getElementById(workspaceHitId(target.kind, target.id));
  if (el) {
    el.focus({ preventScroll: true });
    el.scrollIntoView?.({ block: "center" });
  }
  clearSearchTarget(target, nav);
}

/** Visible: the browser's check, else not inside a hidden, "hidden"-classed, inert or aria-hidden element. */
export function isVisible(el: Element): boolean {
  const check = (el as Element & { checkVisibility?: () => boolean }).checkVisibility;
  if (typeof check === "function") return check.call(el);
  for (let n: Element | null = el; n; n = n.parentElement) {
    if ((n as HTMLElement).hidden || n.classList.contains("hidden") || n.hasAttribute("inert") || n.getAttribute("aria-hidden") === "true")
      return false;
  }
  return true;
}

export function visibleModalOpen(doc: Document = document): boolean {
  return [...doc.querySelectorAll('[data-modal], [role="dialog"]')].some(isVisible);
}

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
  defaultPrevented: boolean;
}

/** Whether Ctrl+K or Cmd+K opens the search dialog now. */
export function searchShortcutOpens(
  e: ShortcutKey,
  ctx: { disabled: boolean; inert: boolean; dialogOpen: boolean; modalOpen: () => boolean },
): boolean {
  if (e.key !== "k" && e.key !== "K") return false;
  if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey) return false;
  if (e.isComposing || e.keyCode === 229 || e.defaultPrevented) return false;
  if (ctx.disabled || ctx.inert) return false;
  return ctx.dialogOpen || !ctx.modalOpen();
}
