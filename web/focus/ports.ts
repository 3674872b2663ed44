// What the focus store and the focus window need from the rest of the front end, one entry per
// dependency. The defaults keep everything inside this page (a memory repository, a recording
// toast sink, no platform) so the store runs in tests; the application wires the real modules:
//   getRepo, writeQueue -> data/repo `getRepo`, `writeQueue`
//   pushToast           -> ui/toasts `useToasts.getState().push`
//   platform            -> shell/platform `platform`
//   openTodoTitle, todoTitle, onScheduleChange -> planner schedule store
//   setView             -> the app store's view
import { portSlot, type Queue as WriteQueue } from "../data/portSlot";
import type { ToastAction } from "../ui/toasts";
import { serialQueue } from "../planner/ports";
import { shellInternals } from "../shell/internals";
import { FOCUS_MINI_OPEN_KEY, FOCUS_MINI_PINNED_KEY, type FocusMiniCmd } from "../shell/windows";

export { serialQueue, FOCUS_MINI_OPEN_KEY, FOCUS_MINI_PINNED_KEY, type FocusMiniCmd };

export interface KvRepo {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
}

export type { Queue as WriteQueue } from "../data/portSlot";
export type { ToastAction } from "../ui/toasts";

export interface ToastInput {
  text: string;
  icon?: "check" | "undo" | "bell";
  actions?: ToastAction[];
  ttl?: number;
  holdMs?: number;
}


export interface ReminderNotice {
  id: string;
  kind: string;
  title: string;
  body: string;
  intrusive?: boolean;
}

/** The platform adapter's members used here (a subset of shell/platform's `Platform`). */
export interface FocusPlatform {
  scheduleFocusToast(t: { at: number; title: string; body: string }): Promise<boolean>;
  cancelFocusToast(): Promise<void>;
  claimFocusToast(atMs: number): Promise<boolean>;
  notifyReminder(r: ReminderNotice): Promise<void>;
  showMain(): Promise<void>;
  hideWindow(): Promise<void>;
  showFocusMini?(foreground?: boolean): Promise<void>;
  isMainAway?(): Promise<boolean>;
  emitFocusMini?(state: unknown): Promise<void>;
  onFocusMiniState?(cb: (state: unknown) => void): () => void;
  sendFocusMiniCmd?(cmd: FocusMiniCmd): Promise<void>;
  onFocusMiniCmd?(cb: (cmd: FocusMiniCmd) => void): () => void;
  trackFocusMiniPosition?(): () => void;
  setFocusMiniOnTop?(pinned: boolean): Promise<void>;
}

export type AppView = "today" | "reminders" | "focus" | "goals" | "habits" | "settings";

export interface FocusPorts {
  getRepo(): Promise<KvRepo>;
  writeQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): WriteQueue<A>;
  pushToast(input: ToastInput): number;
  platform: FocusPlatform;
  now(): number;
  pageVisible(): boolean;
  /** Title of the to-do when it exists and is not done, else null. */
  openTodoTitle(id: string): string | null;
  /** Title of a live or trashed to-do, else null. */
  todoTitle(id: string): string | null;
  /** Calls back on every schedule change; returns its removal. */
  onScheduleChange(cb: () => void): () => void;
  setView(view: AppView): void;
  /** Starts moving the calling window with the pointer. */
  startDragging(): Promise<void>;
  /** Per-device local storage; failures read as absent and writes are dropped. */
  readLocal(key: string): string | null;
  writeLocal(key: string, value: string): void;
}

export class MemoryRepo implements KvRepo {
  readonly rows = new Map<string, string>();
  readonly log: [string, unknown][] = [];
  failWrites = false;
  failReads = false;

  async get(key: string): Promise<unknown> {
    if (this.failReads) throw new Error("read failed");
    const text = this.rows.get(key);
    return text === undefined ? null : JSON.parse(text);
  }

  async set(key: string, value: unknown): Promise<void> {
    if (this.failWrites) throw new Error("write failed: " + key);
    this.rows.set(key, JSON.stringify(value) ?? "null");
    this.log.push([key, value]);
  }
}

export const recordedToasts: (ToastInput & { id: number })[] = [];

const noPlatform: FocusPlatform = {
  scheduleFocusToast: async () => false,
  cancelFocusToast: async () => {},
  claimFocusToast: async () => true,
  notifyReminder: async () => {},
  showMain: async () => {},
  hideWindow: async () => {},
};

function defaultPorts(): FocusPorts {
  const repo = new MemoryRepo();
  let toastId = 0;
  return {
    getRepo: async () => repo,
    writeQueue: serialQueue,
    pushToast(input) {
      recordedToasts.push({ ...input, id: ++toastId });
      return toastId;
    },
    platform: noPlatform,
    now: () => Date.now(),
    pageVisible: () => typeof document === "undefined" || document.visibilityState !== "hidden",
    openTodoTitle: () => null,
    todoTitle: () => null,
    onScheduleChange: () => () => {},
    setView: () => {},
    startDragging: async () => {
      await shellInternals()?.invoke("plugin:window|start_dragging", { label: shellInternals()!.label });
    },
    readLocal(key) {
      try {
        return localStorage.getItem(key);
      } catch {
        return null;
      }
    },
    writeLocal(key, value) {
      try {
        localStorage.setItem(key, value);
      } catch {
        /* not kept */
      }
    },
  };
}

const slot = portSlot<FocusPorts>(defaultPorts, () => {
  recordedToasts.length = 0;
});

export const setFocusPorts = slot.set;
/** Back to the in-page defaults (a fresh memory repository, an empty toast record). */
export const resetFocusPorts = slot.reset;
export const focusPorts = slot.get;
/** A store's queue, re-created when the ports change. */
export function lazyQueue<A extends unknown[]>(writer: (...args: A) => Promise<void>, label: string): () => WriteQueue<A> {
  return slot.lazyQueue(writer, label);
}


export const isFocusMiniOpen = () => slot.get().readLocal(FOCUS_MINI_OPEN_KEY) === "1";
export const setFocusMiniOpen = (open: boolean) => slot.get().writeLocal(FOCUS_MINI_OPEN_KEY, open ? "1" : "0");
export const isFocusMiniPinned = () => slot.get().readLocal(FOCUS_MINI_PINNED_KEY) !== "0";
export const setFocusMiniPinned = (pinned: boolean) => slot.get().writeLocal(FOCUS_MINI_PINNED_KEY, pinned ? "1" : "0");
