// The goals page and the habits page.
import { useApp } from "../../data/prefs";
import { useNav } from "../../shell/navigation";
import { Check, ChevronDown, Trash2 } from "lucide-react";
import { Component, useEffect, useMemo, useRef, useState, type ErrorInfo, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { dayKey, dayjs } from "../dates";
import {
  activeGoals,
  DEFAULT_GOAL_EMOJI,
  EMOJI_CHOICES,
  firstGrapheme,
  goalProblem,
  GOAL_PROBLEMS,
  goalProgress,
  habitStreak,
  isValidHabit,
  recordLabel,
  type Goal,
  type Habit,
} from "../goals";
import { MonthPicker } from "../editors/MonthPicker";
import { useGoals } from "../goalsStore";
import { ports } from "../ports";
import { toastWithUndo } from "../scheduleKit";
import { useSchedule } from "../scheduleStore";
import { focusWorkspaceHit } from "../search/navigation";
import { workspaceHitId, type SearchTarget } from "../search/search";
import { searchNav } from "../search/sources";
import {
  cadenceChip,
  cadenceCount,
  cadenceHint,
  checkInDecision,
  daysUntil,
  deadlinePill,
  deadlineText,
  DRAG_START_PX,
  dropBefore,
  startsDrag,
  fullText,
  goalsHeader,
  habitsHeader,
  habitStatus,
  habitSummary,
  heatDays,
  md,
  periodFullText,
  PROGRESS_STEPS,
  steppedProgress,
  streakText,
  tickTitle,
  weekCells,
} from "./goalTexts";
import "./goals.css";

const q = (t: string) => "「" + t + "」";
const toast = (text: string, ttl?: number) => ports().pushToast({ text, ...(ttl ? { ttl } : {}) });

/** Follows a search hit of this kind: focuses its card once it is on the page. */
function useSearchHit(kind: "goal" | "habit") {
  const target = useNav((s) => s.searchTarget) as SearchTarget | null;
  useEffect(() => {
    if (target && target.kind === kind) focusWorkspaceHit(target, searchNav);
  }, [target, kind]);
}

/** A collapsible section; it opens by itself while a search hit it holds is waiting to be shown. */
function Section({ title, count, children, closed = false, holds }: { title: string; count: number; children: ReactNode; closed?: boolean; holds?: (target: SearchTarget) => boolean }) {
  const [userOpen, setOpen] = useState(!closed);
  const target = useNav((s) => s.searchTarget) as SearchTarget | null;
  const holding = !!target && !!holds?.(target);
  useEffect(() => {
    if (holding) setOpen(true);
  }, [holding]);
  const open = userOpen || holding;
  return (
    <section className="goal-section">
      <button type="button" className={"grp" + (open ? "" : " fold")} aria-expanded={open} onClick={() => setOpen(!open)}>
        <ChevronDown size={16} aria-hidden />
        <span className="sec-t">{title}</span>
        <span className="sec-n">{count}</span>
      </button>
      {open && children}
    </section>
  );
}

function TrashList({ kind, items }: { kind: "goal" | "habit"; items: readonly (Goal | Habit)[] }) {
  const g = useGoals();
  if (!items.length) return null;
  return (
    <Section title="最近删除" count={items.length} closed>
      <div className="goal-trash">
        {items.map((it) => (
          <div key={it.id} className="goal-trash-row">
            <span className="goal-trash-name">{recordLabel(it)}</span>
            <span className="goal-trash-at">删于 {dayjs(it.deletedAt).format("M月D日 HH:mm")}</span>
            <button type="button" className="goal-btn" onClick={() => g.restore(kind, it.id)}>
              恢复
            </button>
            <button type="button" className="goal-btn warn" onClick={() => g.purge(kind, it.id)}>
              立即删除
            </button>
          </div>
        ))}
      </div>
    </Section>
  );
}

function EmojiPicker({ value, onPick, placeholder = "或者打一个别的,回车" }: { value: string; onPick: (e: string) => void; placeholder?: string }) {
  const [typed, setTyped] = useState("");
  const take = () => {
    const e = firstGrapheme(typed);
    if (e) onPick(e);
    setTyped("");
  };
  return (
    <div className="goal-emoji">
      <div className="goal-emoji-grid">
        {EMOJI_CHOICES.map((e) => (
          <button key={e} type="button" className={e === value ? "on" : ""} aria-pressed={e === value} onClick={() => onPick(e)}>
            {e}
          </button>
        ))}
      </div>
      <input value={typed} placeholder={placeholder} onChange={(e) => setTyped(e.target.value)} onBlur={take} onKeyDown={(e) => e.key === "Enter" && take()} />
    </div>
  );
}

function Ring({ percent, done }: { percent: number; done: boolean }) {
  const r = 28;
  const c = 2 * Math.PI * r;
  return (
    <svg className="goal-progress-ring" width="64" height="64" viewBox="0 0 64 64" aria-hidden>
      <circle cx="32" cy="32" r={r} fill="none" stroke="var(--line)" strokeWidth="5" />
      <circle cx="32" cy="32" r={r} fill="none" stroke={done ? "var(--ok)" : "var(--btn)"} strokeWidth="5" strokeLinecap="round" strokeDasharray={c} strokeDashoffset={c * (1 - percent / 100)} transform="rotate(-90 32 32)" />
    </svg>
  );
}

function GoalCard({ goal, onPress, dragging }: { goal: Goal; onPress?: (e: ReactPointerEvent<HTMLDivElement>) => void; dragging?: { dx: number; dy: number } }) {
  const g = useGoals();
  const todos = useSchedule((s) => s.todos);
  const progress = goalProgress(goal);
  const achieved = progress === 100;
  const [editing, setEditing] = useState(false);
  const [value, setValue] = useState(String(progress));
  const [links, setLinks] = useState(false);
  const [emoji, setEmoji] = useState(false);
  const linked = todos.filter((t) => t.goalId === goal.id);
  const free = todos.filter((t) => !t.done && !t.goalId);
  const [picking, setPicking] = useState(false);
  const pill = !achieved ? deadlinePill(goal, Date.now()) : null;
  const setProgress = (next: number) => {
    const before = { progress: goal.progress, doneAt: goal.doneAt };
    g.updateGoal(goal.id, { progress: next });
    const after = useGoals.getState().goals.find((x) => x.id === goal.id);
    toastWithUndo(
      q(goal.title) + "进度 " + next + "%",
      () => {
        const now = useGoals.getState().goals.find((x) => x.id === goal.id);
        return !!now && now.progress === after?.progress && now.doneAt === after?.doneAt;
      },
      () => g.updateGoal(goal.id, { progress: before.progress ?? 0, doneAt: before.doneAt }),
      { key: "goal-progress:" + goal.id },
    );
  };
  return (
    <div
      className={"goal-card" + (dragging ? " dragging" : "")}
      id={workspaceHitId("goal", goal.id)}
      tabIndex={-1}
      data-testid={"goal-" + goal.id}
      data-goal-id={goal.id}
      onPointerDown={onPress}
      style={dragging ? { transform: "translate(" + dragging.dx + "px, " + dragging.dy + "px)" } : undefined}
    >
      <div className="goal-main">
        <div className="goal-ring-face">
          <Ring percent={progress} done={achieved} />
          <button type="button" className="goal-face" aria-label={"换个 emoji · " + goal.title} onClick={() => setEmoji(!emoji)}>
            {goal.emoji || DEFAULT_GOAL_EMOJI}
          </button>
          <span className="goal-ring-caption">{achieved ? <Check size={12} className="goal-ring-check" /> : progress + "%"}</span>
        </div>
        <div className="goal-text">
          <div className="goal-title">{goal.title}</div>
          {goal.note && <div className="goal-note">{goal.note}</div>}
          {achieved && (
            <div className="goal-done-line">
              已达成 · 你标的
              <button type="button" className="goal-link" onClick={() => g.updateGoal(goal.id, { doneAt: undefined })}>
                撤回
              </button>
            </div>
          )}
          <div className="goal-pills">
            {pill && (
              <span className={"goal-deadline tone-" + pill.tone}>
                {pill.date} · {pill.text}
              </span>
            )}
            {!achieved && goal.targetNote && <span className="goal-criterion">达成 {goal.targetNote}</span>}
          </div>
        </div>
      </div>
      {emoji && (
        <EmojiPicker
          value={goal.emoji || DEFAULT_GOAL_EMOJI}
          onPick={(e) => {
            g.updateGoal(goal.id, { emoji: e });
            setEmoji(false);
          }}
        />
      )}
      <div className="goal-actions">
        <span className="goal-actions-label">进度</span>
        {!achieved &&
          PROGRESS_STEPS.map((step) => (
            <button key={step} type="button" className="goal-btn" onClick={() => { const n = steppedProgress(progress, step); if (n !== null) setProgress(n); }}>
              +{step}%
            </button>
          ))}
        <button type="button" className="goal-btn" onClick={() => setEditing(!editing)}>
          调整
        </button>
        {!achieved && (
          <button type="button" className="goal-btn" onClick={() => g.updateGoal(goal.id, { doneAt: new Date().toISOString() })}>
            标记达成
          </button>
        )}
        <button type="button" className="goal-btn" onClick={() => setLinks(!links)}>
          关联 {linked.length} 件
        </button>
        <span className="goal-spacer" />
        <button type="button" className="goal-btn warn" onClick={() => g.remove("goal", goal.id)}>
          删除
        </button>
      </div>
      {editing && (
        <div className="goal-progress-editor">
          <label>
            当前进度
            <input type="number" min={0} max={100} value={value} onChange={(e) => setValue(e.target.value)} />
          </label>
          <button
            type="button"
            className="goal-btn main"
            onClick={() => {
              const n = Math.max(0, Math.min(100, Math.round(Number(value))));
              if (Number.isFinite(n) && n !== progress) setProgress(n);
              setEditing(false);
            }}
          >
            保存
          </button>
        </div>
      )}
      {links && (
        <div className="goal-associations">
          <div className="goal-association-hint">关联待办不影响目标进度</div>
          {linked.map((t) => (
            <div key={t.id} className="goal-assoc-row">
              <input type="checkbox" checked={t.done} onChange={() => useSchedule.getState().toggleTodo(t.id)} aria-label={t.title} />
              <span>{t.title}</span>
              <button type="button" className="goal-link" onClick={() => useSchedule.getState().updateTodo(t.id, { goalId: undefined })}>
                解除
              </button>
            </div>
          ))}
          {!linked.length && !achieved && <div className="goal-note">还没关联待办，点「挂一条待办」添加。</div>}
          <button type="button" className="goal-btn" onClick={() => setPicking(!picking)}>
            挂一条待办
          </button>
          {picking && (
            <div className="goal-pick" role="listbox" aria-label={"挂到" + q(goal.title)}>
              <div className="goal-association-hint">挂到{q(goal.title)}</div>
              {free.length ? (
                free.map((t) => (
                  <button
                    key={t.id}
                    type="button"
                    role="option"
                    aria-selected={false}
                    onClick={() => {
                      useSchedule.getState().updateTodo(t.id, { goalId: goal.id });
                      setPicking(false);
                    }}
                  >
                    <span>{t.title}</span>
                    {t.dueAt && <span className="goal-note">{md(t.dueAt)}</span>}
                  </button>
                ))
              ) : (
                <div className="goal-note">没有可挂的未完成待办</div>
              )}
            </div>
          )}
        </div>
      )}
    </div>
  );
}

function GoalForm({ onDone }: { onDone: () => void }) {
  const g = useGoals();
  const [title, setTitle] = useState("");
  const [emoji, setEmoji] = useState(DEFAULT_GOAL_EMOJI);
  const [targetAt, setTargetAt] = useState("");
  const [targetNote, setTargetNote] = useState("");
  const [picking, setPicking] = useState(false);
  const create = () => {
    const fields: Partial<Goal> = { title: title.trim(), emoji, targetAt: targetAt || undefined, targetNote: targetNote.trim() || undefined };
    const problem = goalProblem(fields);
    if (problem) return void toast(GOAL_PROBLEMS[problem], 8000);
    const id = g.addGoal(fields as Goal);
    if (!id) return void toast("没建成 —— 再看一眼名字和终点");
    toastWithUndo(q(fields.title!) + "建好了", () => !!useGoals.getState().goals.find((x) => x.id === id), () => void g.undoCreate("goal", id));
    onDone();
  };
  return (
    <div className="goal-form" data-modal="" role="dialog" aria-label="新目标">
      <div className="goal-form-title">
        <span className="goal-face">{emoji}</span>
        <input autoFocus value={title} placeholder="想达成什么?" onChange={(e) => setTitle(e.target.value)} />
      </div>
      <EmojiPicker value={emoji} onPick={setEmoji} placeholder="或者打一个别的 emoji" />
      <div className="goal-form-row">
        什么时候之前
        <button type="button" className="goal-btn goal-date" aria-expanded={picking} onClick={() => setPicking(!picking)}>
          {targetAt ? md(targetAt) + " · " + deadlineText(daysUntil(targetAt, Date.now())) : "选个日子"}
        </button>
        {targetAt && (
          <button type="button" className="goal-link" onClick={() => setTargetAt("")}>
            不设期限
          </button>
        )}
      </div>
      {picking && (
        <div className="goal-date-pop">
          <MonthPicker
            value={targetAt}
            onPick={(day) => {
              setTargetAt(day);
              setPicking(false);
            }}
          />
        </div>
      )}
      <label className="goal-form-row">
        怎么算做到了
        <input value={targetNote} placeholder="比如「体重到 70」" onChange={(e) => setTargetNote(e.target.value)} />
      </label>
      <div className="goal-note">期限和达成判定至少填一个。</div>
      <button
        type="button"
        className="goal-link"
        onClick={() => {
          g.setHabitDraft(title.trim() || null);
          useNav.getState().setView("habits");
          onDone();
        }}
      >
        两样都说不出?那多半是个习惯
      </button>
      <div className="goal-form-acts">
        <button type="button" className="goal-btn" onClick={onDone}>
          取消
        </button>
        <button type="button" className="goal-btn main" onClick={create}>
          建
        </button>
      </div>
    </div>
  );
}

/** The active goals in their order; a card pressed and moved 4 px or more is dragged to a new place. */
function ActiveGoals({ goals }: { goals: Goal[] }) {
  const box = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<{ id: string; x0: number; y0: number; dx: number; dy: number; moved: boolean; before?: string } | null>(null);
  const cards = () =>
    [...(box.current?.querySelectorAll<HTMLElement>("[data-goal-id]") ?? [])].map((el) => {
      const r = el.getBoundingClientRect();
      return { id: el.dataset.goalId!, top: r.top, height: r.height };
    });
  useEffect(() => {
    if (!drag) return;
    const move = (e: PointerEvent) => {
      const dx = e.clientX - drag.x0;
      const dy = e.clientY - drag.y0;
      const moved = drag.moved || Math.hypot(dx, dy) >= DRAG_START_PX;
      setDrag({ ...drag, dx, dy, moved, before: moved ? dropBefore(cards(), drag.id, e.clientY) : undefined });
    };
    const up = () => {
      if (drag.moved) useGoals.getState().reorderGoal(drag.id, drag.before);
      setDrag(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up, { once: true });
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
  }, [drag]);
  const slot = <div className="goal-slot" aria-hidden />;
  return (
    <div ref={box} className={"goal-stack" + (drag?.moved ? " goal-dragging" : "")}>
      {goals.map((g) => (
        <div key={g.id}>
          {drag?.moved && drag.before === g.id && slot}
          <GoalCard
            goal={g}
            dragging={drag?.moved && drag.id === g.id ? { dx: drag.dx, dy: drag.dy } : undefined}
            onPress={(e) => {
              if (e.button !== 0 || !startsDrag(e.target as Element)) return;
              setDrag({ id: g.id, x0: e.clientX, y0: e.clientY, dx: 0, dy: 0, moved: false });
            }}
          />
        </div>
      ))}
      {drag?.moved && drag.before === undefined && slot}
    </div>
  );
}

export function GoalsView() {
  const { goals, goalTrash } = useGoals();
  const [form, setForm] = useState(false);
  useSearchHit("goal");
  const active = activeGoals(goals);
  const achieved = goals.filter((x) => !x.archivedAt && goalProgress(x) === 100);
  return (
    <div className="goal-page" data-testid="goals-view">
      <header className="workspace-page-header">
        <h1>目标</h1>
        <span className="goal-sub">{goalsHeader(active.length, achieved.length)}</span>
        <button type="button" className="goal-btn main" onClick={() => setForm(!form)}>
          新目标
        </button>
      </header>
      {form && <GoalForm onDone={() => setForm(false)} />}
      <div className="workspace-page-body goal-stack">
        {!goals.length && !goalTrash.length ? (
          <div className="empty">
            <p className="goal-empty-t">还没有目标</p>
            <p>目标要有期限或达成判定;没有的,记成待办更合适。</p>
            <button type="button" className="goal-btn main" onClick={() => setForm(true)}>
              现在就建一个
            </button>
          </div>
        ) : (
          <>
            <Section title="进行中" count={active.length} holds={(t) => t.kind === "goal" && active.some((x) => x.id === t.id)}>
              <ActiveGoals goals={active} />
            </Section>
            {achieved.length > 0 && (
              <Section title="已达成" count={achieved.length} holds={(t) => t.kind === "goal" && achieved.some((x) => x.id === t.id)}>
                {achieved.map((x) => (
                  <GoalCard key={x.id} goal={x} />
                ))}
              </Section>
            )}
            <TrashList kind="goal" items={goalTrash} />
          </>
        )}
      </div>
    </div>
  );
}

// ---- habits ----

function CadenceEditor({ per, times, onChange }: { per: "day" | "week"; times: number; onChange: (c: { per: "day" | "week"; times: number }) => void }) {
  const max = per === "day" ? 20 : 6;
  return (
    <div className="habit-cadence">
      <div className="views">
        <button type="button" className={per === "day" ? "on" : ""} onClick={() => onChange({ per: "day", times: 1 })}>
          每天
        </button>
        <button type="button" className={per === "week" ? "on" : ""} onClick={() => onChange({ per: "week", times: 3 })}>
          每周
        </button>
      </div>
      <button type="button" className="goal-btn" aria-label="少一次" disabled={times <= 1} onClick={() => onChange({ per, times: times - 1 })}>
        −
      </button>
      <input type="number" aria-label="次数" min={1} max={max} value={times} onChange={(e) => { const n = cadenceCount(per, Number(e.target.value)); if (n !== null) onChange({ per, times: n }); }} />
      <button type="button" className="goal-btn" aria-label="多一次" disabled={times >= max} onClick={() => onChange({ per, times: times + 1 })}>
        +
      </button>
      <div className="goal-note">{cadenceHint(per, times)}</div>
    </div>
  );
}

function HabitForm({ draft, onDone }: { draft: string; onDone: () => void }) {
  const g = useGoals();
  const [title, setTitle] = useState(draft);
  const [cadence, setCadence] = useState<{ per: "day" | "week"; times: number }>({ per: "day", times: 1 });
  return (
    <div className="goal-form" data-modal="" role="dialog" aria-label="新习惯">
      <input autoFocus className="habit-form-title" value={title} placeholder="想养成什么?" onChange={(e) => setTitle(e.target.value)} />
      <CadenceEditor per={cadence.per} times={cadence.times} onChange={setCadence} />
      <div className="goal-form-acts">
        <button type="button" className="goal-btn" onClick={onDone}>
          取消
        </button>
        <button
          type="button"
          className="goal-btn main"
          onClick={() => {
            const t = title.trim();
            if (!t) return;
            const id = g.addHabit({ title: t, cadence, checkIns: [] });
            toastWithUndo("习惯建好了 —— " + t, () => !!useGoals.getState().habits.find((h) => h.id === id), () => void g.undoCreate("habit", id));
            onDone();
          }}
        >
          建好
        </button>
      </div>
    </div>
  );
}

/** One click on a day of a habit: adds, removes, or says why not. */
function clickDay(h: Habit, day: string, minus: boolean, onStrip: boolean): void {
  const g = useGoals.getState();
  const today = dayKey(Date.now());
  switch (checkInDecision(h, day, minus)) {
    case "add":
      g.checkIn(h.id, day, day > today ? { restore: true } : undefined);
      break;
    case "minus":
      g.undoCheckIn(h.id, day);
      if (day > today)
        toastWithUndo("已取消 " + md(day) + " 那次打卡", () => true, () => void useGoals.getState().checkIn(h.id, day, { restore: true }), { ttl: 12_000 });
      break;
    case "full":
      toast(onStrip ? fullText(Math.max(1, h.cadence.times), day) : fullText(Math.max(1, h.cadence.times)), 6000);
      break;
    case "periodFull":
      toast(periodFullText(h), 6000);
      break;
  }
}

function HabitRow({ habit }: { habit: Habit }) {
  const g = useGoals();
  const today = dayKey(Date.now());
  const [more, setMore] = useState(false);
  const [edit, setEdit] = useState(false);
  const streak = useMemo(() => habitStreak(habit, today), [habit, today]);
  const weekStart = useApp((s) => s.weekStart);
  const cells = weekCells(habit, today, weekStart);
  const t = Math.max(1, habit.cadence.per === "day" ? habit.cadence.times : 1);
  const c = habit.checkIns.filter((d) => d === today).length;
  const partial = t > 1 && c > 0 && c < t;
  const streakLine = streakText(habit, streak);
  return (
    <div className="habit-row" id={workspaceHitId("habit", habit.id)} tabIndex={-1} data-testid={"habit-" + habit.id}>
      <button
        type="button"
        className={"habit-check" + (c >= t ? " on" : "") + (partial ? " partial" : "")}
        title={tickTitle(habit, today)}
        aria-label={tickTitle(habit, today)}
        aria-pressed={c >= t}
        onClick={(e) => clickDay(habit, today, e.ctrlKey || e.metaKey, false)}
        onContextMenu={(e) => {
          e.preventDefault();
          if (c > 0) g.undoCheckIn(habit.id, today);
        }}
      >
        {partial ? c + "/" + t : <Check size={18} />}
      </button>
      <div className="habit-info">
        <div className="habit-heading">
          <span className="habit-title">{habit.title}</span>
          <button type="button" className="tg" onClick={() => setEdit(!edit)}>
            {cadenceChip(habit)}
          </button>
          {streakLine && <span className="habit-streak">{streakLine}</span>}
        </div>
        <div className="habit-status">{habitStatus(habit, today).join(" · ")}</div>
        {edit && (
          <div className="habit-edit">
            <div className="goal-note">改频率 · {habit.title}</div>
            <CadenceEditor per={habit.cadence.per} times={habit.cadence.times} onChange={(cadence) => g.updateHabit(habit.id, { cadence })} />
          </div>
        )}
        <div className="habit-week">
          {cells.map((cell) =>
            cell.future && cell.count === 0 ? (
              <span key={cell.day} className="habit-day future" title={cell.title}>
                {cell.label}
              </span>
            ) : (
              <button
                key={cell.day}
                type="button"
                className={"habit-day" + (cell.count > 0 ? " on" : "") + (cell.day === today ? " today" : "")}
                title={cell.title}
                aria-label={cell.title}
                onClick={(e) => clickDay(habit, cell.day, e.ctrlKey || e.metaKey, true)}
                onContextMenu={(e) => {
                  e.preventDefault();
                  if (cell.count > 0) g.undoCheckIn(habit.id, cell.day);
                }}
              >
                {cell.label}
              </button>
            ),
          )}
        </div>
        <button type="button" className="goal-link habit-more" onClick={() => setMore(!more)}>
          记录与管理
        </button>
        {more && (
          <div className="habit-history">
            <div className="habit-heat">
              {heatDays(habit, today, weekStart).map((d) => (
                <span key={d.day} className={"habit-heat-d" + (d.on ? " on" : "") + (d.future ? " future" : "")} title={d.title} />
              ))}
            </div>
            <div className="goal-note">
              最近 {8} 周 · 更早的打卡在这儿看不到
            </div>
            <button type="button" className="goal-btn warn" onClick={() => g.remove("habit", habit.id)}>
              <Trash2 size={14} /> 删除
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

function HabitSummaryCard({ habits }: { habits: readonly Habit[] }) {
  const sum = habitSummary(habits, Date.now());
  return (
    <div className="habit-summary" data-testid="habit-summary">
      <div className="habit-summary-n">
        <b>{sum.done}</b> / {sum.total}
      </div>
      <div className="habit-summary-text">
        <div className="habit-summary-k">今天齐了的</div>
        <div className="goal-note">{sum.left}</div>
      </div>
      <div className="habit-summary-dots">
        {sum.dots.map((d) => (
          <span key={d.id} className={"habit-summary-dot" + (d.open ? "" : " on")} title={d.title} aria-label={d.title} role="img" />
        ))}
      </div>
    </div>
  );
}

class RowBoundary extends Component<{ record: unknown; children: ReactNode }, { broken: boolean }> {
  state = { broken: false };
  static getDerivedStateFromError() {
    return { broken: true };
  }
  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("[RowBoundary] 这一条渲染失败:", error, info.componentStack);
  }
  render() {
    if (!this.state.broken) return this.props.children;
    const rec = (this.props.record ?? {}) as { id?: unknown; title?: unknown };
    return (
      <div className="habit-row broken">
        <div className="habit-info">
          <div className="habit-title">这条习惯读不出来</div>
          <div className="goal-note">这个版本读不出这张卡。可以删掉,或升级后再看。</div>
          <div className="goal-note">{recordLabel(rec)}</div>
          <button type="button" className="goal-btn warn" onClick={() => useGoals.getState().remove("habit", String(rec.id))}>
            删掉这条
          </button>
        </div>
      </div>
    );
  }
}

export function HabitsView() {
  const { habits, habitTrash, habitDraft } = useGoals();
  const [form, setForm] = useState<string | null>(null);
  useSearchHit("habit");
  useEffect(() => {
    if (habitDraft !== null) setForm(useGoals.getState().takeHabitDraft() ?? "");
  }, [habitDraft]);
  const live = habits.filter((h) => !h.archivedAt);
  const valid = live.filter(isValidHabit);
  return (
    <div className="habit-page" data-testid="habits-view">
      <header className="workspace-page-header">
        <h1>习惯</h1>
        <span className="goal-sub">{habitsHeader(valid, Date.now())}</span>
        <button type="button" className="goal-btn main" onClick={() => setForm(form === null ? "" : null)}>
          新习惯
        </button>
      </header>
      {form !== null && <HabitForm draft={form} onDone={() => setForm(null)} />}
      <div className="workspace-page-body habit-stack">
        {!habits.length && !habitTrash.length ? (
          <div className="empty">
            <p className="goal-empty-t">还没有习惯</p>
            <p>习惯不用等 —— 想每天做的事,今天就能定下来。</p>
            <p>打上第一次卡,它就开始了。</p>
            <button type="button" className="goal-btn main" onClick={() => setForm("")}>
              建一个
            </button>
          </div>
        ) : (
          <>
            <HabitSummaryCard habits={valid} />
            <Section title="在养的" count={live.length} holds={(t) => t.kind === "habit" && live.some((h) => h.id === t.id)}>
              {live.map((h) => (
                <RowBoundary key={h.id} record={h}>
                  <HabitRow habit={h} />
                </RowBoundary>
              ))}
            </Section>
            <TrashList kind="habit" items={habitTrash} />
          </>
        )}
      </div>
    </div>
  );
}
