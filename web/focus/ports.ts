// What the focus store and the focus window need from the rest of the front end, one entry per
// dependency. The defaults keep everything inside this page (a memory repository, a recording
// toast sink, no platform) so the store runs in tests; the application wires the real modules:
//   getRepo, writeQueue -> data/repo `getRepo`, `writeQueue`
//   pushToast           -> ui/toasts `useToasts.getState().push`
//   platform            -> shell/platform `platform`
//   openTodoTitle, todoTitle, onScheduleChange -> planner schedule store
//   setView             -> the app store's view
import type { KvRepo, WriteQueue, WriteQueueFactory } from "../data/kv";
import { MemoryRepo } from "../data/memoryRepo";
import { readLocal, writeLocal } from "../data/localKeys";
import { portSlot } from "../data/portSlot";
import { writeQueue } from "../data/repo";
import { shellInternals } from "../shell/internals";
import type { AppView } from "../shell/views";
import { FOCUS_MINI_OPEN_KEY, FOCUS_MINI_PINNED_KEY, type FocusMiniCmd } from "../shell/windows";
import type { ToastInput } from "../ui/toasts";

export { FOCUS_MINI_OPEN_KEY, FOCUS_MINI_PINNED_KEY, type FocusMiniCmd };
export { MemoryRepo };
export type { KvRepo, WriteQueue } from "../data/kv";
export type { ToastAction, ToastInput } from "../ui/toasts";
export type { AppView } from "../shell/views";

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

export interface FocusPorts {
  getRepo(): Promise<KvRepo>;
  writeQueue: WriteQueueFactory;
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

export const recordedToasts: (ToastInput & { id: number })[] = [];

const noPlatform: FocusPlatform = {
  scheduleFocusToast: async () => false,
  cancelFocusToast: async () => {},
  claimFocusToast: async () => true,
  notifyReminder: async () => {},
  showMain: async () => {},
  hideWindow: async () => {},
};

/** The in-page ports: a fresh memory repository, toasts into `recordedToasts`, no platform. */
export function focusDefaults(): FocusPorts {
  const repo = new MemoryRepo();
  let toastId = 0;
  return {
    getRepo: async () => repo,
    writeQueue,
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
    readLocal,
    writeLocal,
  };
}

const slot = portSlot<FocusPorts>(focusDefaults);

export const setFocusPorts = slot.set;
export const focusPorts = slot.get;
/** A store's queue, re-created when the ports change. */
export function lazyQueue<A extends unknown[]>(
  writer: (...args: A) => Promise<void>,
  label: string,
): () => WriteQueue<A> {
  return slot.lazyQueue(writer, label);
}

export const isFocusMiniOpen = () => slot.get().readLocal(FOCUS_MINI_OPEN_KEY) === "1";
export const setFocusMiniOpen = (open: boolean) => slot.get().writeLocal(FOCUS_MINI_OPEN_KEY, open ? "1" : "0");
export const isFocusMiniPinned = () => slot.get().readLocal(FOCUS_MINI_PINNED_KEY) !== "0";
export const setFocusMiniPinned = (pinned: boolean) => slot.get().writeLocal(FOCUS_MINI_PINNED_KEY, pinned ? "1" : "0");
