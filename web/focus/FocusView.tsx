// The focus view: the running session and its controls, the statistics and the history.
import { ChevronDown, ChevronLeft, ChevronRight, Circle, Timer } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useApp } from "../data/prefs";
import { TomatoIcon } from "../planner/detail/parts";
import { pomoEstimateText } from "../planner/detail/texts";
import { useSchedule } from "../planner/scheduleStore";
import { pomoEstimateOf } from "../planner/todos";
import { platform } from "../shell/platform";
import { Toggle } from "../ui/controls";
import { useToasts } from "../ui/toasts";
import { openFocusMini } from "./focusMiniBridge";
import {
  AUTO_NEXT_TEXT,
  dayKeyOf,
  focusByTodo,
  focusDailySeries,
  focusDurationMs,
  focusTotals,
  isDonePomodoro,
  isFutureRecord,
  pomodorosForTodo,
  POMODORO_MIN,
  todayFocusTotals,
  useFocus,
  type FocusMode,
  type FocusRecord,
} from "./focusStore";
import {
  bestDayText,
  dayBars,
  dayHeaderText,
  defaultCalendarDay,
  displayTime,
  endingChip,
  focusFace,
  focusPhase,
  monthCells,
  stateWord,
  streamDays,
  tomatoes,
  type StreamDay,
} from "./focusView";
import "./focusView.css";

const hm = (iso: string) => {
  const d = new Date(iso);
  return String(d.getHours()).padStart(2, "0") + ":" + String(d.getMinutes()).padStart(2, "0");
};

/** A small tomato: a round fruit with a leaf. */
function Tomato() {
  return (
    <svg className="focus-tomato" width="12" height="12" viewBox="0 0 12 12" aria-hidden>
      <circle cx="6" cy="7" r="4.5" fill="var(--fm-tomato)" />
      <path d="M6 2.6 C5 1.6 3.8 1.8 3.4 2.4 C4.4 2.6 5.2 3 6 3.4 C6.8 3 7.6 2.6 8.6 2.4 C8.2 1.8 7 1.6 6 2.6 Z" fill="var(--fm-leaf)" />
    </svg>
  );
}

function Tomatoes({ n, max }: { n: number; max: number }) {
  const t = tomatoes(n, max);
  return (
    <span className="focus-tomatoes" aria-label={n + " 个番茄"}>
      {Array.from({ length: t.shown }, (_, i) => (
        <Tomato key={i} />
      ))}
      {t.more && <span className="focus-more">{t.more}</span>}
    </span>
  );
}

/** A clock value refreshed every second. */
function useSecondClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(id);
  }, []);
  return now;
}

function Ring({ arc, phase }: { arc: number | null | "full"; phase: string }) {
  const r = 104;
  const c = 2 * Math.PI * r;
  return (
    <svg className="focus-ring" width="240" height="240" viewBox="0 0 240 240" aria-hidden>
      <circle cx="120" cy="120" r={r} fill="none" stroke="var(--line)" strokeWidth="6" />
      {arc === "full" && <circle cx="120" cy="120" r={r} fill="none" stroke="var(--color-accent-soft)" strokeWidth="6" />}
      {typeof arc === "number" && (
        <circle
          cx="120"
          cy="120"
          r={r}
          fill="none"
          className={"focus-arc " + phase}
          strokeWidth="6"
          strokeLinecap="round"
          strokeDasharray={c}
          strokeDashoffset={c * (1 - arc)}
          transform="rotate(-90 120 120)"
        />
      )}
    </svg>
  );
}

function TodoPicker({ onPick, onClose }: { onPick: (id: string) => void; onClose: () => void }) {
  const todos = useSchedule((s) => s.todos);
  const open = todos
    .filter((t) => !t.done)
    .slice()
    .sort((a, b) => (a.dueAt ? Date.parse(a.dueAt) : Infinity) - (b.dueAt ? Date.parse(b.dueAt) : Infinity));
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const down = (e: MouseEvent) => !box.current?.contains(e.target as Node) && onClose();
    const key = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    document.addEventListener("mousedown", down);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("mousedown", down);
      document.removeEventListener("keydown", key);
    };
  }, [onClose]);
  return (
    <div ref={box} className="focus-picker" role="listbox" aria-label="关联一条待办">
      {open.map((t) => (
        <button key={t.id} type="button" role="option" aria-selected={false} onClick={() => onPick(t.id)}>
          {t.title}
        </button>
      ))}
    </div>
  );
}

function MainCard({ clock }: { clock: number }) {
  const f = useFocus();
  const autoNext = useApp((s) => s.focusAutoNext);
  const todos = useSchedule((s) => s.todos);
  const [mode, setMode] = useState<FocusMode>("pomodoro");
  const [chosen, setChosen] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const phase = focusPhase(f.active, f.breakAt);
  const at = displayTime(f.active, f.breakAt, clock);
  const shownMode: FocusMode = f.active?.mode ?? mode;
  const face = focusFace(phase, shownMode, f, at, autoNext);
  const linkedId = f.active ? (f.active.todoId ?? null) : chosen;
  const linked = linkedId ? todos.find((t) => t.id === linkedId) : undefined;
  const start = () => f.start({ mode: phase === "break" ? "pomodoro" : mode, plannedMin: POMODORO_MIN, todoId: chosen ?? undefined, byUser: true });
  const openPicker = () => {
    if (!todos.some((t) => !t.done)) return void useToasts.getState().push({ text: "现在没有未完成的待办可关联", icon: "bell", ttl: 8000 });
    setPicking(true);
  };
  const pick = (id: string | null) => {
    if (f.active) f.linkTodo(id);
    else setChosen(id);
    setPicking(false);
  };
  const estimateLine = linked ? pomoEstimateText(f.active?.todoId === linked.id, pomodorosForTodo(f.records, linked.id), pomoEstimateOf(linked)) : "";
  return (
    <div className={"focus-card phase-" + phase} data-testid="focus-card">
      <div className="views focus-mode" title={f.active ? "跑着的时候不能切 —— 先结束这一段" : undefined}>
        <button type="button" className={shownMode === "pomodoro" ? "on" : ""} disabled={!!f.active} onClick={() => setMode("pomodoro")}>
          番茄 25 分
        </button>
        <button type="button" className={shownMode === "stopwatch" ? "on" : ""} disabled={!!f.active} onClick={() => setMode("stopwatch")}>
          正计时
        </button>
      </div>
      <div className="focus-dial">
        <Ring arc={face.arc} phase={phase} />
        <div className="focus-face">
          <div className="focus-time" data-testid="focus-time">
            {face.time}
          </div>
          <div className="focus-line">{face.line}</div>
        </div>
      </div>
      <div className="focus-buttons">
        {phase === "break" && (
          <>
            <button type="button" className="focus-btn main" onClick={start}>
              开始下一个
            </button>
            <button type="button" className="focus-btn" onClick={() => f.skipBreak()}>
              跳过休息
            </button>
          </>
        )}
        {phase === "idle" && (
          <button type="button" className="focus-btn main" onClick={start}>
            开始
          </button>
        )}
        {(phase === "running" || phase === "paused") && (
          <>
            {phase === "running" ? (
              <button type="button" className="focus-btn main" onClick={() => f.pause()}>
                暂停
              </button>
            ) : (
              <button type="button" className="focus-btn main" onClick={() => f.resume()}>
                继续
              </button>
            )}
            <button type="button" className="focus-btn" onClick={() => f.stop()}>
              结束
            </button>
            <button type="button" className="focus-btn warn" onClick={() => f.abandon()}>
              放弃
            </button>
          </>
        )}
        {platform.capabilities.mini && (
          <button type="button" className="focus-btn" title="打开小窗,可以拖到任何地方" onClick={() => void openFocusMini(true).catch(() => {})}>
            小窗
          </button>
        )}
      </div>
      <div className="focus-link">
        {linked ? (
          <>
            <span>为</span>
            <button type="button" className="focus-todo" onClick={openPicker}>
              {linked.title}
            </button>
            <button type="button" className="focus-plain" onClick={() => pick(null)}>
              不关联
            </button>
          </>
        ) : (
          <>
            <button type="button" className="focus-plain" onClick={openPicker}>
              关联一条待办
            </button>
            <span className="focus-note">可不选</span>
          </>
        )}
        {picking && <TodoPicker onPick={pick} onClose={() => setPicking(false)} />}
      </div>
      {estimateLine && (
        <div className="focus-estimate" data-testid="focus-estimate">
          <TomatoIcon />
          {estimateLine}
        </div>
      )}
      {(phase === "break" || shownMode === "pomodoro") && (
        <label className="focus-auto" title={AUTO_NEXT_TEXT}>
          <span>休息完自动开始下一个</span>
          <Toggle on={autoNext} onChange={() => useApp.getState().setPrefs({ focusAutoNext: !autoNext })} />
        </label>
      )}
      <div className="focus-hint">
        {shownMode === "pomodoro" ? (
          <>
            到点会响一声并自动记上,<b>勿扰时段也响</b>。
          </>
        ) : (
          "停下来时记多少就是多少。"
        )}
      </div>
    </div>
  );
}

export function FocusStats({ now }: { now: number }) {
  const records = useFocus((s) => s.records);
  const todos = useSchedule((s) => s.todos);
  const series = useMemo(() => focusDailySeries(records, 14, now), [records, now]);
  const bars = dayBars(series, now);
  const all = focusTotals(records, now);
  const sum = series.reduce((s, d) => ({ minutes: s.minutes + d.minutes, pomodoros: s.pomodoros + d.pomodoros }), { minutes: 0, pomodoros: 0 });
  const best = bestDayText(series);
  const by = focusByTodo(records, now);
  const most = Math.max(1, ...by.rows.map((r) => r.minutes));
  return (
    <div className="focus-stats">
      <div className="focus-stat-card" data-testid="focus-14">
        <div className="focus-stat-h">
          <span>最近 14 天</span>
          <span className="focus-note">
            总共 {all.pomodoros} 个番茄 · {all.minutes} 分
          </span>
        </div>
        <div className="focus-big">
          <span>
            <b>{sum.minutes}</b> 分钟
          </span>
          <span>
            <b>{sum.pomodoros}</b> 个番茄
          </span>
        </div>
        {best && <div className="focus-note">{best}</div>}
        <div className="focus-bars">
          {bars.map((b) => (
            <div key={b.key} className="focus-bar-col" title={b.title}>
              <div className="focus-bar-track">
                <div className={"focus-bar" + (b.today ? " today" : "")} style={{ height: b.height + "%" }} />
              </div>
              <span className="focus-bar-wd">{b.weekday}</span>
            </div>
          ))}
        </div>
      </div>
      <div className="focus-stat-card">
        <div className="focus-stat-h">
          <span>花在哪几条上</span>
        </div>
        {by.rows.length ? (
          by.rows.map((r) => (
            <div key={r.todoId} className="focus-todo-row">
              <span className="focus-todo-name">{todos.find((t) => t.id === r.todoId)?.title ?? r.todoId}</span>
              <span className="focus-todo-bar">
                <span style={{ width: (r.minutes / most) * 100 + "%" }} />
              </span>
              <span className="focus-note">{r.minutes} 分</span>
            </div>
          ))
        ) : (
          <div className="focus-note">还没有关联过待办的专注</div>
        )}
        {by.loose > 0 && <div className="focus-note">没关联待办的 {by.loose} 分</div>}
      </div>
    </div>
  );
}

function RecordRow({ r, now }: { r: FocusRecord; now: number }) {
  const todos = useSchedule((s) => s.todos);
  const future = isFutureRecord(r, now);
  const chip = endingChip(r);
  const todo = r.todoId ? todos.find((t) => t.id === r.todoId) : undefined;
  return (
    <div className="focus-rec">
      {isDonePomodoro(r) ? <Tomato /> : <Timer size={14} aria-hidden />}
      <span className="focus-rec-time">
        {hm(r.startAt)} – {hm(r.endAt)}
      </span>
      <span className="focus-rec-min">{Math.floor(focusDurationMs(r) / 60_000)} 分</span>
      {chip && <span className="focus-chip">{chip}</span>}
      {todo && <span className="focus-rec-todo">{todo.title}</span>}
      {future && (
        <>
          <span className="focus-chip warn" title="开始时刻还没到;不是你记的就删掉它。">
            时间在未来
          </span>
          <button type="button" className="focus-plain" onClick={() => useFocus.getState().remove(r.id)}>
            删掉
          </button>
        </>
      )}
    </div>
  );
}

function DayHeader({ d }: { d: StreamDay }) {
  return (
    <>
      <span className="focus-day-label">{d.label}</span>
      <Tomatoes n={d.pomodoros} max={8} />
      <span className="focus-note">{dayHeaderText(d)}</span>
    </>
  );
}

function FocusCalendar({ now }: { now: number }) {
  const records = useFocus((s) => s.records);
  const weekStart = useApp((s) => s.weekStart);
  const [month, setMonth] = useState(() => ({ y: new Date(now).getFullYear(), m: new Date(now).getMonth() }));
  const [picked, setPicked] = useState<string | null>(null);
  const cells = monthCells(records, month.y, month.m, weekStart, now);
  const selected = picked ?? defaultCalendarDay(records, month.y, month.m, now);
  const inMonth = cells.filter((c) => c.inMonth);
  const sum = inMonth.reduce((s, c) => ({ minutes: s.minutes + c.minutes, pomodoros: s.pomodoros + c.pomodoros }), { minutes: 0, pomodoros: 0 });
  const shift = (n: number) => {
    const d = new Date(month.y, month.m + n, 1);
    setMonth({ y: d.getFullYear(), m: d.getMonth() });
    setPicked(null);
  };
  const day = streamDays(records, now).find((d) => d.key === selected) ?? { key: selected, label: selected, records: [], pomodoros: 0, minutes: 0 };
  return (
    <div className="focus-cal">
      <div className="focus-cal-h">
        <button type="button" aria-label="上一个月" onClick={() => shift(-1)}>
          <ChevronLeft size={16} />
        </button>
        <span>
          {month.y} 年 {month.m + 1} 月
        </span>
        <button type="button" aria-label="下一个月" onClick={() => shift(1)}>
          <ChevronRight size={16} />
        </button>
        <span className="focus-note">
          这个月 {sum.pomodoros} 个番茄 · {sum.minutes} 分
        </span>
      </div>
      <div className="focus-cal-grid">
        {cells.map((c) => (
          <button
            key={c.key}
            type="button"
            disabled={c.future}
            className={"focus-cal-d lv-" + c.level + (c.inMonth ? "" : " dim") + (c.today ? " today" : "") + (c.key === selected ? " sel" : "")}
            onClick={() => setPicked(c.key)}
          >
            <span>{c.day}</span>
            {!c.future && c.minutes > 0 && <span className="focus-cal-min">{c.minutes} 分</span>}
            {!c.future && c.pomodoros > 0 && <Tomatoes n={c.pomodoros} max={4} />}
          </button>
        ))}
      </div>
      <div className="focus-day">
        <DayHeader d={day} />
      </div>
      {day.records.map((r) => (
        <RecordRow key={r.id} r={r} now={now} />
      ))}
    </div>
  );
}

export function FocusStream({ now }: { now: number }) {
  const records = useFocus((s) => s.records);
  const [display, setDisplay] = useState<"list" | "cal">("list");
  const [folded, setFolded] = useState<Record<string, boolean>>({});
  const days = useMemo(() => streamDays(records, now), [records, now]);
  const today = dayKeyOf(now);
  const isFolded = (d: StreamDay) => folded[d.key] ?? !(d.label === "今天" || d.label === "昨天" || d.key === today);
  const anyFolded = days.some(isFolded);
  return (
    <div className="focus-stream">
      <div className="focus-stat-h">
        <span>记录</span>
        <div className="views">
          <button type="button" className={display === "list" ? "on" : ""} onClick={() => setDisplay("list")}>
            列表
          </button>
          <button type="button" className={display === "cal" ? "on" : ""} onClick={() => setDisplay("cal")}>
            日历
          </button>
        </div>
      </div>
      {!records.length ? (
        <div className="empty">
          <p>还没有专注记录</p>
          <p>按一次开始就有了。</p>
        </div>
      ) : display === "cal" ? (
        <FocusCalendar now={now} />
      ) : (
        <>
          <button type="button" className="focus-plain" onClick={() => setFolded(Object.fromEntries(days.map((d) => [d.key, !anyFolded])))}>
            {anyFolded ? "全部展开" : "全部折叠"}
          </button>
          {days.map((d) => (
            <div key={d.key} className="focus-day-group">
              <button type="button" className={"focus-day" + (isFolded(d) ? " fold" : "")} onClick={() => setFolded({ ...folded, [d.key]: !isFolded(d) })}>
                <ChevronDown size={14} aria-hidden />
                <DayHeader d={d} />
              </button>
              {!isFolded(d) && d.records.map((r) => <RecordRow key={r.id} r={r} now={now} />)}
            </div>
          ))}
        </>
      )}
    </div>
  );
}

export function FocusView() {
  const clock = useSecondClock();
  const f = useFocus();
  const phase = focusPhase(f.active, f.breakAt);
  const today = todayFocusTotals(f.records, clock);
  return (
    <div className="focus-body" data-testid="focus-view">
      <header className="focus-heading">
        <h1>专注</h1>
        <span className={"focus-state " + phase}>
          <Circle size={8} aria-hidden /> {stateWord(phase, f.breakLong)}
        </span>
        <span className="focus-today">
          <Tomatoes n={today.pomodoros} max={8} />
          {today.minutes > 0 && <span className="focus-note">今天 {today.minutes} 分</span>}
        </span>
      </header>
      <div className="focus-columns">
        <MainCard clock={clock} />
        <div className="focus-side">
          <FocusStats now={clock} />
          <FocusStream now={clock} />
        </div>
      </div>
    </div>
  );
}
