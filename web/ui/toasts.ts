// In-app toasts: at most three at once; toasts with actions wait for the user's next input.
import { create } from "zustand";
import { undoHistory, type UndoHistory } from "./undoHistory";

export type ToastIcon = "check" | "undo" | "bell";

export interface ToastAction {
  label: string;
  onAction: () => unknown;
  undo?: boolean;
}

export interface Toast {
  id: number;
  text: string;
  icon: ToastIcon;
  badge?: string;
  actions?: ToastAction[];
  ttl: number;
  scope?: string;
  key?: string;
}

export interface ToastInput {
  text: string;
  icon?: ToastIcon;
  badge?: string;
  actions?: ToastAction[];
  ttl?: number;
  scope?: string;
  key?: string;
  actionLabel?: string;
  onAction?: () => unknown;
  undo?: boolean;
  redo?: () => unknown;
  holdMs?: number;
}

export const TOAST_TTL_MS = 5000;
export const TOAST_HOLD_MS = 120_000;
export const TOAST_LIMIT = 3;
export const TOASTER_SELECTOR = '[data-toaster="1"]';

export const notUndoableText = (label: string) => "刚才那一步(" + label + ")撤不回来 —— 那一条已经没了";
export const undoneText = (label: string) => "刚才那一步(" + label + ")已撤销";

interface ToastState {
  toasts: Toast[];
  push(input: ToastInput): number;
  dismiss(id: number): void;
  dismissScope(scope: string): void;
  dismissKey(key: string): void;
}

const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph", "OS"]);

export function isModifierOnly(e: Event): boolean {
  return e instanceof KeyboardEvent && MODIFIER_KEYS.has(e.key);
}

export function isUndoShortcut(e: Event): boolean {
  return (
    e instanceof KeyboardEvent &&
    (e.ctrlKey || e.metaKey) &&
    !e.shiftKey &&
    (e.key === "z" || e.key === "Z")
  );
}

const INPUT_EVENTS = ["pointerdown", "keydown"] as const;

export function createToastStore(history: UndoHistory = undoHistory) {
  let counter = 0;
  const waiting = new Set<number>();
  let listening = false;

  const onInput = (e: Event) => {
    if (isModifierOnly(e) || isUndoShortcut(e)) return;
    const target = e.target as Element | null;
    if (target && typeof target.closest === "function" && target.closest(TOASTER_SELECTOR)) return;
    for (const id of [...waiting]) store.getState().dismiss(id);
  };

  const listen = (on: boolean) => {
    if (on === listening || typeof document === "undefined") return;
    listening = on;
    for (const type of INPUT_EVENTS) {
      if (on) document.addEventListener(type, onInput, true);
      else document.removeEventListener(type, onInput, true);
    }
  };

  const store = create<ToastState>()((set, get) => ({
    toasts: [],

    push(input) {
      const id = ++counter;
      let actions: ToastAction[] | undefined =
        input.actions ??
        (input.actionLabel && input.onAction
          ? [{ label: input.actionLabel, onAction: input.onAction, undo: input.undo }]
          : undefined);
      if (actions && actions.length === 0) actions = undefined;

      const undoAt = actions?.findIndex((a) => a.undo) ?? -1;
      if (actions && undoAt >= 0) {
        const original = actions[undoAt];
        const entryId = history.pushUndo(
          input.text,
          () => {
            const result = original.onAction();
            get().dismiss(id);
            return result;
          },
          { redo: input.redo },
        );
        actions = actions.map((a, i) =>
          i !== undoAt
            ? a
            : {
                ...a,
                onAction: async () => {
                  const before = counter;
                  const result = await history.undoEntry(entryId);
                  if (result === "noop" && counter === before) {
                    get().push({ text: notUndoableText(input.text), icon: "undo" });
                  }
                },
              },
        );
      }

      const toast: Toast = {
        id,
        text: input.text,
        icon: input.icon ?? "check",
        badge: input.badge,
        actions,
        ttl: input.ttl ?? TOAST_TTL_MS,
        scope: input.scope,
        key: input.key,
      };
      const dropped = get().toasts.slice(0, Math.max(0, get().toasts.length - (TOAST_LIMIT - 1)));
      for (const old of dropped) waiting.delete(old.id);
      set({ toasts: [...get().toasts.slice(-(TOAST_LIMIT - 1)), toast] });

      let life: number;
      if (actions) {
        waiting.add(id);
        listen(true);
        const usable = typeof input.holdMs === "number" && Number.isFinite(input.holdMs) && input.holdMs > 0;
        if (input.holdMs !== undefined && !usable) {
          console.warn("[toast] holdMs 用不了(要正的有限数),已退回默认兜底:", input.holdMs, input.text);
        }
        life = usable ? input.holdMs! : TOAST_HOLD_MS;
      } else {
        if (input.holdMs !== undefined) {
          console.warn("[toast] holdMs 只对带动作的回执有效 —— 这条没有动作,已按 ttl 收场:", input.text);
        }
        life = toast.ttl;
      }
      if (waiting.size === 0) listen(false);
      setTimeout(() => get().dismiss(id), life);
      return id;
    },

    dismiss(id) {
      waiting.delete(id);
      if (waiting.size === 0) listen(false);
      if (get().toasts.some((t) => t.id === id)) set({ toasts: get().toasts.filter((t) => t.id !== id) });
    },

    dismissScope(scope) {
      for (const t of get().toasts) if (t.scope === scope) get().dismiss(t.id);
    },

    dismissKey(key) {
      for (const t of get().toasts) if (t.key === key) get().dismiss(t.id);
    },
  }));

  return Object.assign(store, {
    /** Id of the newest toast pushed so far (0 before the first). */
    lastToastId: () => counter,
  });
}

export type ToastStore = ReturnType<typeof createToastStore>;

export const useToasts: ToastStore = createToastStore();

function isTextField(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || (el as HTMLElement).isContentEditable === true;
}

/**
 * Ctrl/Cmd+Z undoes the newest change made since the user's last input, anywhere outside
 * a text field. Installed once per page; returns its removal.
 */
export function installUndoShortcut(
  doc: Document = document,
  history: UndoHistory = undoHistory,
  toasts: ToastStore = useToasts,
): () => void {
  const onInput = (e: Event) => {
    if (isModifierOnly(e)) return;
    if (!isUndoShortcut(e)) {
      history.markInteraction();
      return;
    }
    if (isTextField(doc.activeElement)) return;
    const entry = history.latestUndoable(history.lastInteraction());
    if (!entry) return;
    e.preventDefault();
    const before = toasts.lastToastId();
    void history.undoEntry(entry.id).then((result) => {
      if (result === false || toasts.lastToastId() !== before) return;
      const push = toasts.getState().push;
      if (result === "noop") push({ text: notUndoableText(entry.label), icon: "undo" });
      else if (entry.redo) {
        const redo = entry.redo;
        push({ text: undoneText(entry.label), icon: "undo", actionLabel: "重做", onAction: redo });
      } else push({ text: undoneText(entry.label), icon: "undo" });
    });
  };
  for (const type of INPUT_EVENTS) doc.addEventListener(type, onInput, true);
  return () => {
    for (const type of INPUT_EVENTS) doc.removeEventListener(type, onInput, true);
  };
}
