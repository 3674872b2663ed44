// The quick pop-up over an event, to-do, work slot or empty calendar space.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useFocus } from "../../focus/focusStore";
import { dayjs, dayKey } from "../dates";
import type { CustomRepeat, ScheduleEvent, Todo } from "../records";
import { isRepeating, occurrencesOn } from "../recurrence";
import { ports } from "../ports";
import { q, toastWithUndo } from "../scheduleKit";
import { useSchedule } from "../scheduleStore";
import { customRepeatText, isCustomRepeat, newTodoRecurrence, nextRecurrenceDue, systemZone } from "../todoRecurrence";
import { pomoEstimateOf } from "../todos";
import { POMO_ESTIMATE_MAX } from "../records";
import { placePopover } from "../today/viewLabels";
import { PriorityMenu, TomatoIcon } from "../detail/parts";
import { pomoProgressText } from "../detail/texts";
import { EndTimeOptions, QuickDateChips, TimePopover, TimeWheel, type OpenPicker } from "./pickers";
import "./editors.css";

export type MenuTarget =
  | { kind: "event"; id: string; day: string }
  | { kind: "todo"; id: string }
  | { kind: "slot"; id: string }
  | { kind: "blank"; at: string };

export interface ItemContextMenuProps {
  target: MenuTarget;
  x: number;
  y: number;
  keyboardOpener?: HTMLElement | null;
  editRepeat?: boolean;
  onClose(): void;
  /** Hands a line to the assistant. */
  onSay?(text: string): void;
  /** Opens the focus view after starting a pomodoro. */
  onFocusView?(): void;
}

const HOUR = 3_600_000;
const ms = (t: string | undefined) => (t ? new Date(t).getTime() : NaN);
const iso = (t: number) => new Date(t).toISOString();

interface Rule {
  every: string;
  unit: CustomRepeat["unit"] | null;
  times: string;
}

function startOf(target: MenuTarget, ev?: ScheduleEvent, todo?: Todo): { s: number; e?: number; hasTime: boolean } {
  if (target.kind === "event" && ev) {
    const occ = isRepeating(ev) ? occurrencesOn([ev], target.day)[0] : undefined;
    const s = occ ? ms(occ.startAt) : ms(ev.startAt);
    const len = ev.endAt ? ms(ev.endAt) - ms(ev.startAt) : undefined;
    return { s, e: len !== undefined ? s + len : undefined, hasTime: !ev.allDay };
  }
  if (target.kind === "todo" && todo) {
    return {
      s: todo.dueAt ? ms(todo.dueAt) : Date.now(),
      e: todo.endAt ? ms(todo.endAt) : undefined,
      hasTime: !!todo.dueAt && !todo.allDay ? true : !todo.dueAt,
    };
  }
  if (target.kind === "blank") return { s: ms(target.at), hasTime: true };
  return { s: Date.now(), hasTime: true };
}

export function ItemContextMenu({
  target,
  x,
  y,
  keyboardOpener,
  editRepeat,
  onClose,
  onSay,
  onFocusView,
}: ItemContextMenuProps) {
  const st = useSchedule();
  const ev = target.kind === "event" ? st.events.find((e) => e.id === target.id) : undefined;
  const todo = target.kind === "todo" ? st.todos.find((t) => t.id === target.id) : undefined;
  const slot = target.kind === "slot" ? st.slots.find((s) => s.id === target.id) : undefined;
  const slotTodo = slot ? st.todos.find((t) => t.id === slot.todoId) : undefined;
  const init = useRef(startOf(target, ev, todo));
  const [S, setS] = useState(init.current.s);
  const [E, setE] = useState<number | undefined>(init.current.e);
  const [hasTime, setHasTime] = useState(init.current.hasTime);
  const [cleared, setCleared] = useState(target.kind === "todo" && !!todo && !todo.dueAt);
  const oldRule = todo?.recurrence && isCustomRepeat(todo.recurrence) ? todo.recurrence : undefined;
  const [rule, setRule] = useState<Rule | null>(
    oldRule ? { every: String(oldRule.every), unit: oldRule.unit, times: String(oldRule.times) } : null,
  );
  const [ruleOpen, setRuleOpen] = useState(!!editRepeat);
  const [picker, setPicker] = useState<OpenPicker>(null);
  const [subtask, setSubtask] = useState<string | null>(null);
  const [chat, setChat] = useState("");
  const [askDelete, setAskDelete] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    setPos(
      placePopover(
        { left: x, top: y, bottom: y },
        { width: el.offsetWidth, height: el.offsetHeight },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
    if (keyboardOpener) el.focus();
  }, [x, y, keyboardOpener]);

  const close = () => {
    onClose();
    if (
      keyboardOpener &&
      document.contains(keyboardOpener) &&
      (!document.activeElement ||
        document.activeElement === document.body ||
        box.current?.contains(document.activeElement))
    )
      keyboardOpener.focus();
  };

  useEffect(() => {
    const down = (e: PointerEvent) => {
      const t = e.target as Node;
      if (!box.current?.contains(t)) return close();
      if (!(t instanceof Element) || !t.closest("[data-time-field]")) setPicker(null);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.isComposing || e.keyCode === 229) return;
      e.stopPropagation();
      e.preventDefault();
      if (picker) return setPicker(null);
      if (subtask !== null) return setSubtask(null);
      if (ruleOpen) return setRuleOpen(false);
      close();
    };
    window.addEventListener("pointerdown", down, true);
    window.addEventListener("keydown", key, true);
    return () => {
      window.removeEventListener("pointerdown", down, true);
      window.removeEventListener("keydown", key, true);
    };
  });

  const title =
    ev?.title ??
    todo?.title ??
    (slot ? (slotTodo?.title ?? "(待办已不在)") : target.kind === "blank" ? "日历空白处" : "");
  const timed = target.kind === "event" || target.kind === "todo";
  const span = E !== undefined;
  const everyN = Number(rule?.every);
  const timesN = Number(rule?.times);
  const ruleValid = !rule?.unit || (Number.isInteger(everyN) && everyN >= 1 && Number.isInteger(timesN) && timesN >= 1);
  const ruleChanged =
    !!todo &&
    JSON.stringify(rule?.unit ? { e: everyN, u: rule.unit, t: timesN } : null) !==
      JSON.stringify(oldRule ? { e: oldRule.every, u: oldRule.unit, t: oldRule.times } : null);
  const startAt = hasTime ? S : dayjs(S).startOf("day").valueOf();
  const nextDue = (() => {
    if (!todo || !rule?.unit || !ruleValid) return undefined;
    const preview =
      !ruleChanged && oldRule && ms(todo.dueAt) === startAt
        ? oldRule
        : {
            every: everyN,
            times: timesN,
            unit: rule.unit,
            series: "preview",
            sequence: 0,
            anchorSequence: 0,
            anchor: iso(startAt),
            zone: oldRule?.zone ?? systemZone(),
          };
    return nextRecurrenceDue(preview, !hasTime);
  })();
  const changed =
    ruleChanged ||
    cleared !== (target.kind === "todo" && !!todo && !todo.dueAt) ||
    S !== init.current.s ||
    E !== init.current.e ||
    hasTime !== init.current.hasTime;
  const canSave = changed && ruleValid && (!rule?.unit || !!nextDue);

  const saveTime = (): boolean => {
    const s = useSchedule.getState();
    if (todo) {
      if (cleared) {
        s.updateTodo(todo.id, { dueAt: undefined, endAt: undefined, allDay: undefined, recurrence: undefined });
        return true;
      }
      const patch: Partial<Todo> = {
        dueAt: iso(startAt),
        endAt: E !== undefined ? iso(E) : undefined,
        allDay: hasTime ? undefined : true,
      };
      if (ruleChanged)
        patch.recurrence = rule?.unit
          ? newTodoRecurrence({ every: everyN, unit: rule.unit, times: timesN }, iso(startAt), oldRule)
          : undefined;
      s.updateTodo(todo.id, patch);
      return true;
    }
    if (ev && target.kind === "event") {
      const patch = {
        startAt: iso(startAt),
        endAt: E !== undefined ? iso(E) : undefined,
        allDay: hasTime ? undefined : (true as const),
      };
      if (isRepeating(ev)) {
        const day = target.day || dayKey(S);
        if (!s.detachOccurrence(ev.id, day, patch))
          ports().pushToast({ text: dayjs(day).format("M月D日") + " 那一次已经不在系列里了,什么都没改", icon: "bell" });
      } else s.updateEvent(ev.id, patch);
      return true;
    }
    return false;
  };

  const act = (fn: () => void) => {
    fn();
    close();
  };

  const pickStartDate = (d: string) => {
    const old = dayjs(S);
    const base = dayjs(d)
      .hour(hasTime ? old.hour() : 9)
      .minute(hasTime ? old.minute() : 0)
      .second(0)
      .millisecond(0)
      .valueOf();
    if (E !== undefined) setE(E + (base - S));
    setS(base);
    setHasTime(true);
    setCleared(false);
  };
  const pickStartTime = (hhmm: string) => {
    const [h, m] = hhmm.split(":").map(Number);
    const base = dayjs(S).hour(h).minute(m).second(0).millisecond(0).valueOf();
    if (E !== undefined) setE(E + (base - S));
    setS(base);
    setHasTime(true);
    setCleared(false);
  };
  const pickEndDate = (d: string) => {
    const old = dayjs(E ?? S + HOUR);
    const next = dayjs(d).hour(old.hour()).minute(old.minute()).valueOf();
    if (next > S) setE(next);
  };
  const pickEndTime = (hhmm: string) => {
    const [h, m] = hhmm.split(":").map(Number);
    let next = dayjs(S).hour(h).minute(m).second(0).millisecond(0).valueOf();
    if (next <= S) next = dayjs(next).add(1, "day").valueOf();
    setE(next);
  };

  const deleteSlot = () => {
    if (!slot) return;
    const s = useSchedule.getState();
    s.deleteSlot(slot.id);
    toastWithUndo(
      q(slotTodo?.title ?? "(待办已不在)") + "的那一段已删除",
      () => !useSchedule.getState().slots.some((x) => x.id === slot.id),
      () => void useSchedule.getState().restoreSlots([slot]),
    );
  };

  const repeatingEvent = !!ev && isRepeating(ev);
  const doneNow = todo ? todo.done : ev && target.kind === "event" ? !!ev.doneOn?.includes(target.day) : false;
  return (
    <div
      className="ctx-pop"
      role="dialog"
      aria-label="快捷操作"
      tabIndex={-1}
      ref={box}
      data-modal
      style={{ position: "fixed", left: pos.left, top: pos.top, width: "min(320px, calc(100vw - 16px))" }}
    >
      <div className="ctx-title">
        <span className="ctx-title-icon" aria-hidden>
          {todo || slot ? "☑" : "▦"}
        </span>
        <span className="ctx-title-text">{title}</span>
        <button type="button" className="ed-x" aria-label="关闭快捷操作" onClick={close}>
          ✕
        </button>
      </div>
      {timed && (ev || todo) && (
        <div className="ctx-time">
          <div className="time-mode-options" role="group">
            <button type="button" aria-pressed={!span} onClick={() => setE(undefined)}>
              时间
            </button>
            <button type="button" aria-pressed={span} onClick={() => E === undefined && setE(S + HOUR)}>
              时间段
            </button>
          </div>
          {cleared ? (
            <div className="ctx-cleared">未分配</div>
          ) : (
            <TimePopover
              label={span ? "开始" : todo ? "截止" : "时间"}
              date={dayKey(S)}
              time={dayjs(S).format("HH:mm")}
              emptyTime={!hasTime}
              open={picker === "date" || picker === "time" ? picker : null}
              onOpen={(w) => setPicker(w)}
              onDate={pickStartDate}
              onTime={pickStartTime}
              renderPop={(w) =>
                w === "date" ? (
                  <QuickDateChips value={dayKey(S)} onPick={pickStartDate} onClose={() => setPicker(null)} />
                ) : (
                  <TimeWheel
                    value={hasTime ? dayjs(S).format("HH:mm") : ""}
                    onPick={pickStartTime}
                    onClose={() => setPicker(null)}
                  />
                )
              }
            />
          )}
          {span && !cleared && (
            <TimePopover
              label="结束"
              date={dayKey(E!)}
              time={dayjs(E).format("HH:mm")}
              open={picker === "endDate" ? "date" : picker === "endTime" ? "time" : null}
              onOpen={(w) => setPicker(w === "date" ? "endDate" : w === "time" ? "endTime" : null)}
              onDate={pickEndDate}
              onTime={pickEndTime}
              renderPop={(w) =>
                w === "date" ? (
                  <QuickDateChips value={dayKey(E!)} onPick={pickEndDate} onClose={() => setPicker(null)} />
                ) : (
                  <EndTimeOptions
                    start={S}
                    value={dayjs(E).format("HH:mm")}
                    onPick={pickEndTime}
                    onClose={() => setPicker(null)}
                  />
                )
              }
            />
          )}
        </div>
      )}
      {todo && (
        <div className="ctx-repeat">
          <button
            type="button"
            className="ctx-repeat-toggle"
            aria-label="重复规则"
            aria-expanded={ruleOpen}
            onClick={() => setRuleOpen(!ruleOpen)}
          >
            重复 ·{" "}
            {rule?.unit && ruleValid ? customRepeatText({ every: everyN, unit: rule.unit, times: timesN }) : "不重复"}
          </button>
          {ruleOpen && (
            <div className="ctx-repeat-editor">
              <div className="ctx-repeat-units" role="group" aria-label="重复周期">
                {(
                  [
                    [null, "不重复"],
                    ["day", "天"],
                    ["week", "周"],
                    ["month", "月"],
                  ] as const
                ).map(([u, label]) => (
                  <button
                    key={label}
                    type="button"
                    aria-pressed={(rule?.unit ?? null) === u}
                    onClick={() => {
                      setRule(
                        u
                          ? { every: rule?.every || "1", unit: u, times: rule?.times || "1" }
                          : rule
                            ? { ...rule, unit: null }
                            : null,
                      );
                      if (u) setCleared(false);
                    }}
                  >
                    {label}
                  </button>
                ))}
              </div>
              {rule?.unit && (
                <div className="ctx-repeat-numbers">
                  每{" "}
                  <input
                    aria-label="间隔"
                    value={rule.every}
                    onChange={(e) => setRule({ ...rule, every: e.target.value })}
                  />
                  {rule.unit === "day" ? "天" : rule.unit === "week" ? "周" : "月"}
                  <input
                    aria-label="次数"
                    value={rule.times}
                    onChange={(e) => setRule({ ...rule, times: e.target.value })}
                  />{" "}
                  次
                </div>
              )}
              {rule?.unit && (
                <div className="ctx-repeat-preview">
                  {ruleValid && nextDue
                    ? "完成后生成下一项 · " + dayjs(nextDue).format(hasTime ? "YYYY年M月D日 HH:mm" : "YYYY年M月D日")
                    : "请输入有效的正整数间隔和次数"}
                </div>
              )}
            </div>
          )}
        </div>
      )}
      {timed && (ev || todo) && (
        <div className="ctx-time-actions">
          <button
            type="button"
            className="ed-ghost sm"
            title={todo ? "清除日期和重复规则" : "清除时刻"}
            onClick={() => {
              setE(undefined);
              setHasTime(false);
              if (todo) {
                setCleared(true);
                setRule(null);
              }
            }}
          >
            清除
          </button>
          <button
            type="button"
            className="ed-main sm ctx-save"
            disabled={!canSave}
            onClick={() => saveTime() && close()}
          >
            确定
          </button>
        </div>
      )}
      {todo && <PomoEstimate todo={todo} />}
      <div className="ctx-actions">
        {todo && (
          <button
            type="button"
            title="开始专注"
            onClick={() =>
              act(() => {
                useFocus.getState().start({ mode: "pomodoro", plannedMin: 25, todoId: todo.id, byUser: true });
                onFocusView?.();
              })
            }
          >
            专注
          </button>
        )}
        {(ev || todo) && (
          <button
            type="button"
            title={doneNow ? "标为未完成" : "完成"}
            disabled={ruleChanged && !ruleValid}
            onClick={() =>
              act(() => {
                const s = useSchedule.getState();
                if (ev && target.kind === "event") s.toggleEventDone(ev.id, dayKey(S));
                else if (todo) {
                  if (ruleChanged) saveTime();
                  s.toggleTodo(todo.id);
                }
              })
            }
          >
            {doneNow ? "重开" : ruleChanged ? "保存并完成" : "完成"}
          </button>
        )}
        {slot && (
          <button
            type="button"
            title={slot.done ? "标为没做" : "这一段做完了"}
            onClick={() => act(() => useSchedule.getState().updateSlot(slot.id, { done: !slot.done }))}
          >
            {slot.done ? "重开" : "完成"}
          </button>
        )}
        {todo && (
          <PriorityMenu
            todoId={todo.id}
            value={todo.priority}
            onPicked={close}
            trigger={
              <span title={"优先级 " + { high: "高", mid: "中", low: "低" }[todo.priority] + " —— 点一下改"}>
                优先级
              </span>
            }
          />
        )}
        {todo && !todo.abandonedAt && (
          <button
            type="button"
            title="放弃(不做了,留在「已放弃」里)"
            onClick={() => act(() => useSchedule.getState().setTodoBucket(todo.id, "abandoned"))}
          >
            放弃
          </button>
        )}
        {(ev || todo) && (
          <button
            type="button"
            title="加提醒"
            onClick={() => act(() => ports().pushToast({ text: "提醒设置在详情列里", icon: "bell" }))}
          >
            提醒
          </button>
        )}
        {repeatingEvent && (
          <button
            type="button"
            title="跳过本次"
            onClick={() => act(() => useSchedule.getState().skipOccurrence(ev!.id, dayKey(S)))}
          >
            跳过
          </button>
        )}
        {todo && !todo.parentId && (
          <button type="button" onClick={() => setSubtask("")}>
            新建子任务
          </button>
        )}
        {target.kind === "blank" && (
          <button
            type="button"
            onClick={() =>
              act(() => {
                useSchedule
                  .getState()
                  .addDraft(
                    { kind: "event", title: "新日程", startAt: iso(S), endAt: iso(S + HOUR) },
                    { kind: "manual", at: new Date().toISOString() },
                  );
              })
            }
          >
            新建日程
          </button>
        )}
        {(ev || todo || slot) && !askDelete && (
          <button
            type="button"
            className="danger"
            onClick={() => {
              if (repeatingEvent) return setAskDelete(true);
              act(() => {
                const s = useSchedule.getState();
                if (ev) s.deleteEvent(ev.id);
                else if (todo) s.deleteTodo(todo.id);
                else deleteSlot();
              });
            }}
          >
            删除
          </button>
        )}
        {askDelete && ev && (
          <>
            <button
              type="button"
              className="danger"
              onClick={() =>
                act(() =>
                  useSchedule.getState().skipOccurrence(ev.id, target.kind === "event" ? target.day : dayKey(S)),
                )
              }
            >
              删除这一次
            </button>
            <button
              type="button"
              className="danger"
              onClick={() => act(() => useSchedule.getState().deleteEvent(ev.id))}
            >
              删除整个系列
            </button>
          </>
        )}
      </div>
      {subtask !== null && todo && (
        <div className="ctx-child">
          <input
            autoFocus
            aria-label="子任务名称"
            placeholder="子任务名称"
            value={subtask}
            onChange={(e) => setSubtask(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== "Enter" || e.nativeEvent.isComposing || !subtask.trim()) return;
              e.preventDefault();
              addChild();
            }}
          />
          <button type="button" disabled={!subtask.trim()} onClick={addChild}>
            添加
          </button>
        </div>
      )}
      {onSay && (
        <label className="ctx-chat">
          <span>栖禾:</span>
          <input
            maxLength={300}
            autoFocus={!keyboardOpener && subtask === null}
            placeholder={target.kind === "blank" ? "直接说一件事…" : "说点什么…"}
            value={chat}
            onChange={(e) => setChat(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing || e.keyCode === 229 || !chat.trim())
                return;
              e.preventDefault();
              onSay("关于「" + (title && target.kind !== "blank" ? title : "这个时段") + "」:" + chat.trim());
              close();
            }}
          />
        </label>
      )}
    </div>
  );

  function addChild() {
    if (!todo || !subtask?.trim()) return;
    const id = useSchedule.getState().createChildTodo(todo.id, subtask);
    if (!id) ports().pushToast({ text: "这条待办已移走，请重新选择父任务", icon: "bell" });
    close();
  }
}

export function PomoEstimate({ todo }: { todo: Todo }) {
  const records = useFocus((f) => f.records);
  const est = pomoEstimateOf(todo) ?? 0;
  const done = records.filter((r) => r.todoId === todo.id && r.mode === "pomodoro").length;
  const set = (n: number) => useSchedule.getState().updateTodo(todo.id, { pomoEstimate: n || undefined });
  return (
    <div className="ctx-pomo">
      <TomatoIcon />
      <span>预估</span>
      <button type="button" aria-label="少预估一个番茄" title="少一个" disabled={est <= 0} onClick={() => set(est - 1)}>
        −
      </button>
      <span className="ctx-pomo-n">{est || "—"}</span>
      <button
        type="button"
        aria-label="多预估一个番茄"
        title="多一个"
        disabled={est >= POMO_ESTIMATE_MAX}
        onClick={() => set(est + 1)}
      >
        +
      </button>
      {(done > 0 || est > 0) && <span className="ctx-pomo-p">{pomoProgressText(done, est || undefined)}</span>}
    </div>
  );
}
