// The main window's side of the focus window: the state it pushes, the commands it runs, and
// the away watcher that opens the focus window when the main window goes away during a session.
import { focusPorts, isFocusMiniOpen, setFocusMiniOpen, type FocusMiniCmd } from "./ports";
import { FOCUS_ABANDON_TEXT, FOCUS_RESTORE_BUSY_TEXT, FOCUS_SHORT_TEXT, BREAK_RESTORE_BUSY_TEXT, POMODORO_MIN } from "./focusRules";
import { useFocus, type FocusBreak, type FocusState, type FocusStore } from "./focusStore";
import type { FocusSession } from "./focusRules";

export const AWAY_POLL_MS = 1500;

export interface FocusMiniReceipt {
  id: number;
  text: string;
  undo: boolean;
}

export type FocusMiniState =
  | {
      mode: "pomodoro" | "stopwatch";
      startAt: number;
      plannedMs: number | null;
      pausedMs: number;
      pausedAt: number | null;
      todoTitle?: string;
      receipt?: FocusMiniReceipt;
      theme: "dark" | "light";
    }
  | { mode: "break"; breakAt: number; breakLong?: true; receipt?: FocusMiniReceipt; theme: "dark" | "light" }
  | { mode: "idle"; receipt?: FocusMiniReceipt; theme: "dark" | "light" };

export function currentTheme(): "dark" | "light" {
  return typeof document !== "undefined" && document.documentElement.dataset.theme === "dark" ? "dark" : "light";
}

export function buildFocusMiniState(st: Pick<FocusState, "active" | "breakAt" | "breakLong">, receipt?: FocusMiniReceipt,
                                    theme = currentTheme()): FocusMiniState {
  const tail = { ...(receipt ? { receipt } : {}), theme };
  const s = st.active;
  if (s) {
    const title = s.todoId ? focusPorts().todoTitle(s.todoId) : null;
    return {
      mode: s.mode,
      startAt: s.startAt,
      plannedMs: s.plannedMs,
      pausedMs: s.pausedMs,
      pausedAt: s.pausedAt,
      ...(title != null ? { todoTitle: title } : {}),
      ...tail,
    };
  }
  if (st.breakAt != null) return { mode: "break", breakAt: st.breakAt, ...(st.breakLong ? { breakLong: true as const } : {}), ...tail };
  return { mode: "idle", ...tail };
}

type Stopped = { kind: "session"; session: FocusSession; at: number } | { kind: "break"; br: FocusBreak };

/** Runs the focus window's commands; keeps the last stopped thing for one undo. */
export function createFocusMiniRunner(focus: FocusStore = useFocus) {
  let stopped: Stopped | null = null;
  return function run(cmd: FocusMiniCmd): { text: string; undo: boolean } | null | undefined {
    const store = focus.getState();
    const ports = focusPorts();
    const now = ports.now();
    switch (cmd) {
      case "start": {
        const plan = store.breakAt != null ? store.breakPlan : null;
        const todoId = plan?.todoId && ports.openTodoTitle(plan.todoId) != null ? plan.todoId : undefined;
        store.start({ mode: "pomodoro", plannedMin: plan?.plannedMin ?? POMODORO_MIN, todoId, byUser: true }, now);
        return undefined;
      }
      case "pause":
        store.pause(now);
        return undefined;
      case "resume":
        store.resume(now);
        return undefined;
      case "stop": {
        if (store.active) {
          const session = store.abandon(now, { silent: true });
          if (!session) return undefined;
          stopped = { kind: "session", session, at: now };
          return { text: FOCUS_ABANDON_TEXT, undo: true };
        }
        if (store.breakAt != null) {
          const br = store.skipBreak({ silent: true });
          if (!br) return undefined;
          stopped = { kind: "break", br };
          return { text: "已放弃休息", undo: true };
        }
        return undefined;
      }
      case "undo-stop": {
        const last = stopped;
        stopped = null;
        if (!last) return null;
        if (last.kind === "break") {
          return store.restoreBreak(last.br) === "busy" ? { text: BREAK_RESTORE_BUSY_TEXT, undo: false } : null;
        }
        const r = store.recordAbandoned(last.session, last.at);
        if (r === "busy") return { text: FOCUS_RESTORE_BUSY_TEXT, undo: false };
        if (r === "short") return { text: FOCUS_SHORT_TEXT, undo: false };
        return {
          text: last.session.mode === "stopwatch" ? "已撤销,那一段记回去了" : "已撤销,那一段按提前结束记回去了",
          undo: false,
        };
      }
      case "expand":
        ports.setView("focus");
        void ports.platform.showMain().catch(() => {});
        return undefined;
      case "closed":
        setFocusMiniOpen(false);
        return undefined;
      case "hello":
        return undefined;
    }
  };
}

let publish: ((force: boolean) => void) | null = null;

/** Opens the focus window (foreground by default) and pushes the state even if unchanged. */
export async function openFocusMini(foreground = true): Promise<void> {
  const { platform } = focusPorts();
  if (!platform.showFocusMini) return;
  setFocusMiniOpen(true);
  await platform.showFocusMini(foreground);
  publish?.(true);
}

/** Started by the main window when the adapter can talk to the focus window; returns its stop. */
export function focusMiniBridge(): () => void {
  const { platform } = focusPorts();
  if (!platform.emitFocusMini || !platform.onFocusMiniCmd) return () => {};
  const emit = platform.emitFocusMini.bind(platform);
  let receipt: FocusMiniReceipt | undefined;
  let receiptCount = 0;
  let lastSent = "";
  const send = (force: boolean) => {
    const text = JSON.stringify(buildFocusMiniState(useFocus.getState(), receipt));
    if (!force && text === lastSent) return;
    lastSent = text;
    void emit(JSON.parse(text)).catch(() => {});
  };
  publish = send;
  const run = createFocusMiniRunner();
  const offCmd = platform.onFocusMiniCmd((cmd) => {
    const r = run(cmd);
    if (r) receipt = { id: ++receiptCount, ...r };
    else if (cmd === "undo-stop") receipt = undefined;
    send(cmd === "hello");
  });

  // Away watcher: polls only while a session runs.
  let poll: ReturnType<typeof setInterval> | undefined;
  let wasAway = false;
  let checking = false;
  const watch = () => {
    const running = useFocus.getState().active != null;
    if (running && poll === undefined && platform.isMainAway) {
      poll = setInterval(async () => {
        if (checking || !platform.isMainAway) return;
        checking = true;
        try {
          const away = await platform.isMainAway().catch(() => false);
          if (away && !wasAway && useFocus.getState().active) void openFocusMini(false).catch(() => {});
          wasAway = away;
        } finally {
          checking = false;
        }
      }, AWAY_POLL_MS);
    } else if (!running && poll !== undefined) {
      clearInterval(poll);
      poll = undefined;
      wasAway = false;
    }
  };
  const offStore = useFocus.subscribe(() => {
    send(false);
    watch();
  });
  const offSchedule = focusPorts().onScheduleChange(() => send(false));
  let observer: MutationObserver | undefined;
  if (typeof MutationObserver !== "undefined" && typeof document !== "undefined") {
    observer = new MutationObserver(() => send(false));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  }
  watch();
  if (isFocusMiniOpen()) void openFocusMini(false).catch(() => {});
  return () => {
    offCmd();
    offStore();
    offSchedule();
    observer?.disconnect();
    if (poll !== undefined) clearInterval(poll);
    if (publish === send) publish = null;
  };
}
