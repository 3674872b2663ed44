// The focus store: the running session, the break after a finished pomodoro and the records.
// Loaded and ticked only in the main window; every write goes through the queue "专注".
import { create } from "zustand";
import { storeQueue } from "../data/portSlot";
import { focusPorts, type FocusPorts } from "./ports";
import {
  autoNextDecision,
  breakMs,
  breakRemainingMs,
  BREAK_RESTORE_BUSY_TEXT,
  focusEndText,
  focusPausedMs,
  FOCUS_ABANDON_TEXT,
  FOCUS_RESTORE_BUSY_TEXT,
  FOCUS_SHORT_TEXT,
  isLongBreakDue,
  LAST_TICK_SAVE_MS,
  MIN_RECORD_MS,
  POMODORO_MIN,
  SLEEP_GAP_HIDDEN_MS,
  SLEEP_GAP_VISIBLE_MS,
  type BreakPlan,
  type FocusEndReason,
  type FocusMode,
  type FocusRecord,
  type FocusSession,
} from "./focusRules";

export * from "./focusRules";

export interface FocusBreak {
  breakAt: number;
  breakLong: boolean;
  breakPlan: BreakPlan | null;
}

export type FocusEndResult = { recorded: true; record: FocusRecord } | { recorded: false; text: string };

export interface StartOptions {
  mode: FocusMode;
  plannedMin?: number;
  todoId?: string;
  byUser?: boolean;
}

interface Patch {
  focusRecords?: FocusRecord[];
  focusActive?: FocusSession | null;
  focusBreakLong?: boolean;
  focusBreakAt?: number | null;
}

const KEY_ORDER = ["focusRecords", "focusActive", "focusBreakLong", "focusBreakAt"] as const;

export interface FocusState {
  records: FocusRecord[];
  active: FocusSession | null;
  breakAt: number | null;
  breakLong: boolean;
  breakPlan: BreakPlan | null;
  autoChain: number;
  hydrated: boolean;

  hydrate(): Promise<void>;
  start(opts: StartOptions, at?: number): boolean;
  tick(now?: number, visible?: boolean): FocusEndResult | null;
  pause(at?: number): boolean;
  resume(at?: number): boolean;
  stop(at?: number): FocusEndResult | null;
  abandon(at?: number, opts?: { silent?: boolean }): FocusSession | undefined;
  recordAbandoned(session: FocusSession, at?: number): "busy" | "recorded" | "short";
  skipBreak(opts?: { silent?: boolean }): FocusBreak | undefined;
  restoreBreak(br: FocusBreak): "restored" | "busy";
  linkTodo(todoId: string | null): boolean;
  remove(id: string, opts?: { silent?: boolean }): FocusRecord | undefined;
  restoreRecord(record: FocusRecord): boolean;
  applySync(records: FocusRecord[]): void;
  /** The main window's hooks; each call replaces the previous one, null clears it. */
  setAutoNextCheck(fn: (() => boolean) | null): void;
  setToastPort(port: FocusToastPort | null): void;
  setEndHook(fn: ((record: FocusRecord, session: FocusSession) => unknown) | null): void;
  /** Writes all four keys at once (export). */
  flush(): Promise<void>;
}

/** The focus-done toast the main window schedules and cancels. */
export interface FocusToastPort {
  scheduleFocusDoneToast(atMs: number): unknown;
  cancelFocusDoneToast(): unknown;
}

const iso = (ms: number) => new Date(ms).toISOString();

/** A focus store over the given ports, with its own hooks, record counter and write queue. */
export function createFocusStore(ports: () => FocusPorts = focusPorts) {
  let autoNextCheck: (() => boolean) | null = null;
  let toastPort: FocusToastPort | null = null;
  let endHook: ((record: FocusRecord, session: FocusSession) => unknown) | null = null;

  // Record ids: "f" + a counter seeded from the clock once per page, skipping ids already stored
  // (two page loads can share a seed).
  let idCounter: number | null = null;
  function nextRecordId(records: FocusRecord[]): string {
    if (idCounter == null) idCounter = ports().now() % 100_000;
    const taken = new Set(records.map((r) => r.id));
    let id: string;
    do id = "f" + ++idCounter;
    while (taken.has(id));
    return id;
  }

  const bell = (text: string, ttl: number) => ports().pushToast({ text, icon: "bell", ttl });

  /** A 12 s toast whose "撤销" runs `undo`; a "busy" answer is told with `busyText`. */
  function undoToast(text: string, undo: () => string, busyText: string): void {
    ports().pushToast({
      text,
      icon: "undo",
      ttl: 12_000,
      actions: [
        {
          label: "撤销",
          undo: true,
          onAction: () => {
            const r = undo();
            if (r === "busy") bell(busyText, 8000);
            return r;
          },
        },
      ],
    });
  }

  async function writePatch(patch: Patch): Promise<void> {
    if (!store.getState().hydrated) {
      console.warn("[focus] 还没读完就想写,已拦下");
      return;
    }
    const repo = await ports().getRepo();
    try {
      for (const key of KEY_ORDER) if (key in patch) await repo.set(key, patch[key]);
    } catch (e) {
      console.error("[focus] 保存失败", e);
      throw e;
    }
  }
  const queue = storeQueue(ports, writePatch, "专注");
  const save = (patch: Patch) => queue.run(patch).catch(() => {});

  const store = create<FocusState>()((set, get) => {
    let lastSaveAt: number | null = null;

    const cancelToast = () => void toastPort?.cancelFocusDoneToast();

    function endSession(reason: FocusEndReason, at: number): FocusEndResult | null {
      const s = get().active;
      if (!s) return null;
      const end = s.pausedAt != null && s.pausedAt < at ? s.pausedAt : at;
      set({ active: null });
      lastSaveAt = null;
      cancelToast();
      if (end - s.startAt - s.pausedMs < MIN_RECORD_MS) {
        void save({ focusActive: null });
        bell(FOCUS_SHORT_TEXT, 8000);
        return { recorded: false, text: FOCUS_SHORT_TEXT };
      }
      const record: FocusRecord = {
        id: nextRecordId(get().records),
        startAt: iso(s.startAt),
        endAt: iso(end),
        endedBy: reason,
        mode: s.mode,
        pausedMs: s.pausedMs,
        ...(s.todoId ? { todoId: s.todoId } : {}),
      };
      const records = [record, ...get().records];
      set({ records });
      void save({ focusRecords: records, focusActive: null });
      endHook?.(record, s);
      ports().pushToast({
        text: focusEndText(record),
        icon: "bell",
        ttl: 12_000,
        actions: [{ label: "删掉这条", onAction: () => get().remove(record.id) }],
      });
      if (reason === "done" && s.mode === "pomodoro") {
        const breakLong = isLongBreakDue(records, end);
        const plannedMin = s.plannedMs != null ? Math.round(s.plannedMs / 60_000) : POMODORO_MIN;
        set({ breakAt: end, breakLong, breakPlan: { plannedMin, ...(s.todoId ? { todoId: s.todoId } : {}) } });
        void save({ focusBreakLong: breakLong, focusBreakAt: end });
      }
      return { recorded: true, record };
    }

    function endBreak(now: number): void {
      const { breakAt, breakLong, breakPlan, autoChain } = get();
      if (breakAt == null) return;
      set({ breakAt: null, breakPlan: null });
      void save({ focusBreakAt: null });
      const lateness = now - (breakAt + breakMs(breakLong));
      const d = autoNextDecision(autoNextCheck?.() ?? false, breakPlan, autoChain, lateness, breakLong);
      if (d.go && breakPlan) {
        const todoId =
          breakPlan.todoId && ports().openTodoTitle(breakPlan.todoId) != null ? breakPlan.todoId : undefined;
        if (get().start({ mode: "pomodoro", plannedMin: breakPlan.plannedMin, todoId, byUser: false }, now)) {
          set({ autoChain: autoChain + 1 });
          ports().pushToast({
            text: "自动开始了下一个番茄",
            icon: "bell",
            actions: [{ label: "停下", onAction: () => get().abandon() }],
          });
        }
        return;
      }
      ports().pushToast({
        text: "休息好了" + (d.reason ? " —— " + d.reason : ""),
        icon: "bell",
        holdMs: 25 * 60_000,
        actions: [{ label: "开始下一个", onAction: () => get().start({ mode: "pomodoro", plannedMin: POMODORO_MIN }) }],
      });
    }

    const now = () => ports().now();

    return {
      records: [],
      active: null,
      breakAt: null,
      breakLong: false,
      breakPlan: null,
      autoChain: 0,
      hydrated: false,

      async hydrate() {
        if (get().hydrated) return;
        let stored: unknown[];
        try {
          const repo = await ports().getRepo();
          stored = await repo.getMany(["focusRecords", "focusActive", "focusBreakAt", "focusBreakLong"]);
        } catch (e) {
          console.warn("[focus] 读取失败,本次进入只读", e);
          return;
        }
        if (get().hydrated) return;
        const [recs, active, rawBreakAt, rawLong] = stored;
        const breakLong = rawLong === true;
        const breakAt =
          typeof rawBreakAt === "number" && breakRemainingMs(rawBreakAt, breakLong, now()) > 0 ? rawBreakAt : null;
        set({ records: Array.isArray(recs) ? (recs as FocusRecord[]) : [], breakAt, breakLong, hydrated: true });
        if (rawBreakAt != null && breakAt == null) void save({ focusBreakAt: null });
        if (active && typeof active === "object") {
          const a = active as Partial<FocusSession>;
          if (typeof a.startAt === "number" && typeof a.lastTick === "number") {
            const session: FocusSession = {
              startAt: a.startAt,
              lastTick: a.lastTick,
              mode: a.mode === "stopwatch" ? "stopwatch" : "pomodoro",
              plannedMs: typeof a.plannedMs === "number" ? a.plannedMs : null,
              byUser: a.byUser !== false,
              pausedAt: typeof a.pausedAt === "number" ? a.pausedAt : null,
              pausedMs: typeof a.pausedMs === "number" ? a.pausedMs : 0,
              ...(typeof a.todoId === "string" ? { todoId: a.todoId } : {}),
            };
            set({ active: session });
            endSession("lost", session.lastTick);
          } else {
            console.warn("[focus] 上次那段没有 lastTick,不写 lost 记录(不编结束时刻)");
            try {
              await (await ports().getRepo()).set("focusActive", null);
            } catch (e) {
              console.error("[focus] 保存失败", e);
            }
          }
        }
      },

      start(opts, at = now()) {
        if (get().active) return false;
        if (get().breakAt != null || get().breakPlan) {
          set({ breakAt: null, breakPlan: null });
          void save({ focusBreakAt: null });
        }
        if (opts.byUser !== false) set({ autoChain: 0 });
        const minutes = Number.isFinite(opts.plannedMin) ? (opts.plannedMin as number) : POMODORO_MIN;
        const session: FocusSession = {
          startAt: at,
          lastTick: at,
          mode: opts.mode,
          plannedMs: opts.mode === "pomodoro" ? Math.max(1, minutes) * 60_000 : null,
          byUser: opts.byUser ?? true,
          pausedAt: null,
          pausedMs: 0,
          ...(opts.todoId ? { todoId: opts.todoId } : {}),
        };
        set({ active: session });
        lastSaveAt = at;
        void save({ focusActive: session });
        if (session.plannedMs != null) toastPort?.scheduleFocusDoneToast(at + session.plannedMs);
        return true;
      },

      tick(t = now(), visible = ports().pageVisible()) {
        const { breakAt, breakLong } = get();
        if (breakAt != null && breakRemainingMs(breakAt, breakLong, t) === 0) endBreak(t);
        const s = get().active;
        if (!s) return null;
        if (t - s.lastTick > (visible ? SLEEP_GAP_VISIBLE_MS : SLEEP_GAP_HIDDEN_MS))
          return endSession("sleep", s.lastTick);
        if (s.plannedMs != null && t - s.startAt - focusPausedMs(s, t) >= s.plannedMs) {
          return endSession("done", s.startAt + s.plannedMs + s.pausedMs);
        }
        const next = { ...s, lastTick: t };
        set({ active: next });
        if (lastSaveAt == null || t - lastSaveAt >= LAST_TICK_SAVE_MS) {
          lastSaveAt = t;
          void save({ focusActive: next });
        }
        return null;
      },

      pause(at = now()) {
        const s = get().active;
        if (!s || s.pausedAt != null) return false;
        const next = { ...s, pausedAt: at };
        set({ active: next });
        void save({ focusActive: next });
        cancelToast();
        return true;
      },

      resume(at = now()) {
        const s = get().active;
        if (!s || s.pausedAt == null) return false;
        const next = { ...s, pausedMs: s.pausedMs + Math.max(0, at - s.pausedAt), pausedAt: null, lastTick: at };
        set({ active: next });
        lastSaveAt = at;
        void save({ focusActive: next });
        if (next.plannedMs != null) {
          const remaining = next.plannedMs - (at - next.startAt - next.pausedMs);
          if (remaining > 0) toastPort?.scheduleFocusDoneToast(at + remaining);
        }
        return true;
      },

      stop(at = now()) {
        return endSession("stopped", at);
      },

      abandon(at = now(), opts = {}) {
        const s = get().active;
        if (!s) return undefined;
        set({ active: null });
        lastSaveAt = null;
        cancelToast();
        void save({ focusActive: null });
        if (!opts.silent) undoToast(FOCUS_ABANDON_TEXT, () => get().recordAbandoned(s, at), FOCUS_RESTORE_BUSY_TEXT);
        return s;
      },

      recordAbandoned(session, at = now()) {
        if (get().active) return "busy";
        set({ active: session });
        const r = endSession("stopped", at);
        return r?.recorded ? "recorded" : "short";
      },

      skipBreak(opts = {}) {
        const { breakAt, breakLong, breakPlan } = get();
        if (breakAt == null) return undefined;
        const br: FocusBreak = { breakAt, breakLong, breakPlan };
        set({ breakAt: null, breakPlan: null });
        void save({ focusBreakAt: null });
        if (!opts.silent) undoToast("已跳过休息", () => get().restoreBreak(br), BREAK_RESTORE_BUSY_TEXT);
        return br;
      },

      restoreBreak(br) {
        const st = get();
        if (st.breakAt != null && st.breakAt === br.breakAt) return "restored";
        if (st.active || st.breakAt != null) return "busy";
        set({ breakAt: br.breakAt, breakLong: br.breakLong, breakPlan: br.breakPlan });
        void save({ focusBreakLong: br.breakLong, focusBreakAt: br.breakAt });
        return "restored";
      },

      linkTodo(todoId) {
        const s = get().active;
        if (!s) return false;
        const next: FocusSession = { ...s };
        if (todoId) next.todoId = todoId;
        else delete next.todoId;
        set({ active: next });
        void save({ focusActive: next });
        return true;
      },

      remove(id, opts = {}) {
        const record = get().records.find((r) => r.id === id);
        if (!record) return undefined;
        const records = get().records.filter((r) => r.id !== id);
        set({ records });
        void save({ focusRecords: records });
        if (!opts.silent) {
          ports().pushToast({
            text: "这条记录删掉了",
            icon: "undo",
            actions: [{ label: "撤销", undo: true, onAction: () => get().restoreRecord(record) }],
          });
        }
        return record;
      },

      restoreRecord(record) {
        if (get().records.some((r) => r.id === record.id)) return false;
        const records = [record, ...get().records];
        set({ records });
        void save({ focusRecords: records });
        return true;
      },

      applySync(records) {
        set({ records });
        void save({ focusRecords: records });
      },

      setAutoNextCheck(fn) {
        autoNextCheck = fn;
      },
      setToastPort(port) {
        toastPort = port;
      },
      setEndHook(fn) {
        endHook = fn;
      },

      flush() {
        const { records, active, breakLong, breakAt } = get();
        return queue.run({
          focusRecords: records,
          focusActive: active,
          focusBreakLong: breakLong,
          focusBreakAt: breakAt,
        });
      },
    };
  });
  return store;
}

export type FocusStore = ReturnType<typeof createFocusStore>;

/** The page's focus sessions and records. */
export const useFocus: FocusStore = createFocusStore();

export const setFocusAutoNextCheck = (fn: (() => boolean) | null) => useFocus.getState().setAutoNextCheck(fn);
export const setFocusToastPort = (port: FocusToastPort | null) => useFocus.getState().setToastPort(port);
export const setFocusEndHook = (fn: ((record: FocusRecord, session: FocusSession) => unknown) | null) =>
  useFocus.getState().setEndHook(fn);

/** Writes all four keys of the page's store at once (export). */
export const flushFocus = (): Promise<void> => useFocus.getState().flush();

let ticker: ReturnType<typeof setInterval> | undefined;

/** Ticks the store every `ms`; replaces a previous ticker. The main window alone runs it. */
export function startFocusTicker(ms = 1000, store: FocusStore = useFocus): () => void {
  if (ticker !== undefined) clearInterval(ticker);
  const mine = setInterval(() => store.getState().tick(), ms);
  ticker = mine;
  return () => {
    clearInterval(mine);
    if (ticker === mine) ticker = undefined;
  };
}

/** Stops a running session (the tray's quit request). */
export function stopRunningFocus(store: FocusStore = useFocus): FocusEndResult | null {
  return store.getState().active ? store.getState().stop() : null;
}
