// The focus window's card: the running session, the break or an idle pomodoro, with start,
// pause, resume, stop (with undo), pin, expand and close. It holds no store; the main window
// pushes its state and runs its commands.
import { useEffect, useRef, useState, type PointerEvent } from "react";
import "./focusMini.css";
import { focusPorts, isFocusMiniPinned, setFocusMiniPinned, type FocusMiniCmd } from "./ports";
import { breakMs, breakRemainingMs, POMODORO_MIN } from "./focusRules";
import type { FocusMiniReceipt, FocusMiniState } from "./focusMiniBridge";

export const FOCUS_MINI_RECEIPT_MS = 8000;

export type FocusMiniTone = "break" | "idle" | "paused" | "run";

export function focusMiniTone(st: FocusMiniState): FocusMiniTone {
  if (st.mode === "break") return "break";
  if (st.mode === "idle") return "idle";
  return st.pausedAt != null ? "paused" : "run";
}

/** mm:ss, minutes padded to two and allowed past 59, seconds rounded, never negative. */
export function formatMiniClock(ms: number): string {
  const total = Math.max(0, Math.round(ms / 1000));
  return String(Math.floor(total / 60)).padStart(2, "0") + ":" + String(total % 60).padStart(2, "0");
}

function elapsed(st: Extract<FocusMiniState, { startAt: number }>, now: number): number {
  const open = st.pausedAt != null ? now - st.pausedAt : 0;
  return Math.max(0, now - st.startAt - st.pausedMs - open);
}

/** The clock text and the ring's fraction (null: no arc). */
export function focusMiniFace(st: FocusMiniState, now: number): { clock: string; fraction: number | null } {
  if (st.mode === "idle") return { clock: formatMiniClock(POMODORO_MIN * 60_000), fraction: null };
  if (st.mode === "break") {
    const length = breakMs(st.breakLong === true);
    const left = breakRemainingMs(st.breakAt, st.breakLong === true, now);
    return { clock: formatMiniClock(left), fraction: (length - left) / length };
  }
  const e = elapsed(st, now);
  if (st.mode === "stopwatch") return { clock: formatMiniClock(e), fraction: (e % 60_000) / 60_000 };
  const planned = st.plannedMs ?? POMODORO_MIN * 60_000;
  return { clock: formatMiniClock(planned - e), fraction: Math.min(1, e / planned) };
}

export function focusMiniLabel(st: FocusMiniState): { text: string; title?: string } {
  if (st.mode === "break") return { text: st.breakLong ? "长休息" : "休息" };
  if (st.mode === "idle") return { text: "番茄 · 还没开始" };
  if (st.pausedAt != null) return { text: "暂停中" };
  const kind = st.mode === "pomodoro" ? "番茄" : "正计时";
  if (st.todoTitle) return { text: st.todoTitle, title: kind + " · " + st.todoTitle };
  return { text: kind };
}

function isState(v: unknown): v is FocusMiniState {
  const m = (v as { mode?: unknown } | null)?.mode;
  return m === "idle" || m === "break" || m === "pomodoro" || m === "stopwatch";
}

const R = 19;
const C = 2 * Math.PI * R;

function Ring({ tone, fraction, glyph }: { tone: FocusMiniTone; fraction: number | null; glyph: string }) {
  const angle = (fraction ?? 0) * 2 * Math.PI - Math.PI / 2;
  return (
    <svg className="fm-ring" width={46} height={46} viewBox="0 0 46 46" aria-hidden="true">
      <circle cx={23} cy={23} r={R} fill="none" stroke="var(--color-line)" strokeWidth={3.5} />
      {fraction != null && (
        <>
          <circle
            className="fm-arc"
            cx={23}
            cy={23}
            r={R}
            fill="none"
            strokeWidth={3.5}
            strokeLinecap="round"
            strokeDasharray={C}
            strokeDashoffset={C * (1 - fraction)}
            transform="rotate(-90 23 23)"
          />
          <circle
            className={tone === "paused" ? "fm-dot" : "fm-dot fm-breath"}
            cx={23 + R * Math.cos(angle)}
            cy={23 + R * Math.sin(angle)}
            r={3}
          />
        </>
      )}
      <g className="fm-glyph" data-glyph={glyph}>
        {glyph === "cup" && (
          <>
            <path d="M16 22h12v4a5 5 0 0 1-5 5h-2a5 5 0 0 1-5-5z" />
            <path className="fm-steam" d="M20 19c0-1 1-1 1-2" />
            <path className="fm-steam" d="M24 19c0-1 1-1 1-2" />
          </>
        )}
        {glyph === "pause" && (
          <>
            <rect x={18} y={17} width={3} height={12} rx={1} />
            <rect x={25} y={17} width={3} height={12} rx={1} />
          </>
        )}
        {glyph === "stopwatch" && (
          <>
            <circle cx={23} cy={25} r={6} />
            <path d="M23 25v-3M21 17h4" />
          </>
        )}
        {glyph === "tomato" && <circle className="fm-tomato" cx={23} cy={24} r={6} />}
      </g>
    </svg>
  );
}

export function FocusMiniWindow() {
  const [state, setState] = useState<FocusMiniState>({ mode: "idle", theme: "light" });
  const [receipt, setReceipt] = useState<FocusMiniReceipt | null>(null);
  const [pinned, setPinned] = useState(isFocusMiniPinned);
  const [now, setNow] = useState(() => focusPorts().now());
  const lastReceipt = useRef(0);
  const receiptTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const send = (cmd: FocusMiniCmd) => void focusPorts().platform.sendFocusMiniCmd?.(cmd).catch(() => {});
  const hideReceipt = () => {
    clearTimeout(receiptTimer.current);
    setReceipt(null);
  };

  useEffect(() => {
    const { platform } = focusPorts();
    const off = platform.onFocusMiniState?.((v) => {
      if (!isState(v)) return;
      setState(v);
      if (v.theme === "dark" || v.theme === "light") document.documentElement.dataset.theme = v.theme;
      if (v.receipt && v.receipt.id > lastReceipt.current) {
        lastReceipt.current = v.receipt.id;
        setReceipt(v.receipt);
        clearTimeout(receiptTimer.current);
        receiptTimer.current = setTimeout(() => setReceipt(null), FOCUS_MINI_RECEIPT_MS);
      }
    });
    const untrack = platform.trackFocusMiniPosition?.();
    void platform.sendFocusMiniCmd?.("hello").catch(() => {});
    const every = setInterval(() => setNow(focusPorts().now()), 1000);
    return () => {
      off?.();
      untrack?.();
      clearInterval(every);
      clearTimeout(receiptTimer.current);
    };
  }, []);

  const tone = focusMiniTone(state);
  const face = focusMiniFace(state, now);
  const label = focusMiniLabel(state);
  const glyph = tone === "break" ? "cup" : tone === "paused" ? "pause" : state.mode === "stopwatch" ? "stopwatch" : "tomato";
  const live = state.mode === "pomodoro" || state.mode === "stopwatch";

  const togglePin = async () => {
    const next = !pinned;
    setPinned(next);
    setFocusMiniPinned(next);
    try {
      await focusPorts().platform.setFocusMiniOnTop?.(next);
    } catch {
      setPinned(!next);
      setFocusMiniPinned(!next);
    }
  };

  const onDrag = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as Element).closest("button")) return;
    void focusPorts().startDragging().catch(() => {});
  };

  const primary =
    tone === "idle"
      ? { title: "开始番茄", text: "开始", cmd: "start" as const }
      : tone === "break"
        ? { title: "开始下一个", text: "下一轮", cmd: "start" as const }
        : tone === "paused"
          ? { title: "继续", text: "继续", cmd: "resume" as const }
          : { title: "暂停", text: "暂停", cmd: "pause" as const };

  return (
    <div className="focus-mini-card" data-testid="focus-root" data-tone={tone} onPointerDown={onDrag}>
      <div className="fm-bar">
        <span className="fm-grip" aria-hidden="true" />
        {receipt ? (
          <span className="fm-receipt" role="status">
            {receipt.text}
            {receipt.undo && (
              <button
                type="button"
                className="fm-undo"
                onClick={() => {
                  send("undo-stop");
                  hideReceipt();
                }}
              >
                撤销
              </button>
            )}
          </span>
        ) : (
          <span className="fm-label" title={label.title}>
            {label.text}
          </span>
        )}
        <span className="fm-tools">
          <button type="button" aria-label="置顶" aria-pressed={pinned} title={pinned ? "已置顶" : "置顶"} onClick={togglePin}>
            ⌃
          </button>
          <button type="button" aria-label="打开主窗" title="打开主窗" onClick={() => send("expand")}>
            ⤢
          </button>
          <button
            type="button"
            aria-label="关掉小窗"
            title="关掉小窗"
            onClick={() => {
              send("closed");
              void focusPorts().platform.hideWindow().catch(() => {});
            }}
          >
            ×
          </button>
        </span>
      </div>
      <div className="fm-face">
        <Ring tone={tone} fraction={face.fraction} glyph={glyph} />
        <span className="fm-clock" aria-label={state.mode === "stopwatch" ? "已专注时长" : "剩余时长"}>
          {face.clock}
        </span>
        <span className="fm-actions">
          <button
            type="button"
            className="fm-primary"
            title={primary.title}
            onClick={() => {
              send(primary.cmd);
              if (primary.cmd === "start") hideReceipt();
            }}
          >
            {primary.text}
          </button>
          {(live || tone === "break") && (
            <button
              type="button"
              className="fm-stop"
              title={tone === "break" ? "放弃休息(可以撤销)" : "放弃(这一段不记,可以撤销)"}
              onClick={() => send("stop")}
            >
              {tone === "break" ? "放弃休息" : "放弃"}
            </button>
          )}
        </span>
      </div>
    </div>
  );
}
