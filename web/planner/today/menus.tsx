// Context-menu keys of the planner's rows and their "more" button.
import { MoreHorizontal } from "lucide-react";
import type { KeyboardEvent, MouseEvent, PointerEvent } from "react";

export type MenuTarget = { kind: "event"; id: string; day: string } | { kind: "todo"; id: string };

export interface MenuOpen {
  (target: MenuTarget, x: number, y: number, keyboardOpener?: HTMLElement): void;
}

function edgeOf(el: HTMLElement): { x: number; y: number } {
  const r = el.getBoundingClientRect();
  return { x: r.left, y: r.bottom };
}

export function menuTarget(kind: "event" | "todo", id: string, day?: string): MenuTarget {
  return kind === "event" ? { kind, id, day: day ?? "" } : { kind, id };
}

/** The ContextMenu key, Shift+F10, a right click and the row's "more" button open the item menu. */
export function itemMenuHandlers(kind: "event" | "todo", id: string, day: string | undefined, open: MenuOpen) {
  const target = menuTarget(kind, id, day);
  return {
    onKeyDown(e: KeyboardEvent<HTMLElement>) {
      if (e.key !== "ContextMenu" && !(e.key === "F10" && e.shiftKey)) return;
      e.preventDefault();
      e.stopPropagation();
      const el = e.currentTarget;
      const { x, y } = edgeOf(el);
      open(target, x, y, el);
    },
    onContextMenu(e: MouseEvent<HTMLElement>) {
      e.preventDefault();
      e.stopPropagation();
      if (e.clientX === 0 && e.clientY === 0 && e.detail === 0) {
        const { x, y } = edgeOf(e.currentTarget);
        return open(target, x, y, e.currentTarget);
      }
      open(target, e.clientX, e.clientY);
    },
    more(button: HTMLElement, byKeyboard: boolean) {
      const { x, y } = edgeOf(button);
      open(target, x, y, byKeyboard ? button : undefined);
    },
  };
}

export function MoreButton({
  title,
  onMore,
}: {
  title: string;
  onMore(button: HTMLElement, byKeyboard: boolean): void;
}) {
  return (
    <button
      type="button"
      className="tl-action tl-more"
      title="更多操作"
      aria-label={title + "的更多操作"}
      aria-haspopup="dialog"
      onPointerDown={(e: PointerEvent) => e.stopPropagation()}
      onClick={(e) => onMore(e.currentTarget, e.detail === 0)}
    >
      <MoreHorizontal size={16} aria-hidden="true" />
    </button>
  );
}
