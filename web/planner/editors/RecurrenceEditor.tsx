// The repeat editor: presets, a custom week or month rule, when it stops, and a summary.
import { useState } from "react";
import { dayjs, dayKey } from "../dates";
import type { RepeatCustom, RepeatKind, RepeatUntil } from "../records";
import {
  monthDayWarning,
  repeatPresetOf,
  repeatRuleOf,
  repeatStateOf,
  repeatSummary,
  WEEKDAY_CHAR,
  type RepeatRule,
  type RepeatState,
} from "./repeat";
import { useFocusTrap } from "./useFocusTrap";
import "./editors.css";

export interface RecurrenceEditorProps {
  value?: RepeatCustom;
  repeat: RepeatKind;
  firstAt: string;
  onPick(rule: RepeatRule): void;
  onClose(): void;
}

const MONDAY_FIRST = [1, 2, 3, 4, 5, 6, 0];
const clamp = (v: number, lo: number, hi: number, empty: number) =>
  Number.isFinite(v) && v >= lo ? Math.min(hi, Math.floor(v)) : empty;

export function RecurrenceEditor({ value, repeat, firstAt, onPick, onClose }: RecurrenceEditorProps) {
  const [s, setS] = useState<RepeatState>(() => repeatStateOf(repeat, value, firstAt));
  const trap = useFocusTrap();
  const f = dayjs(firstAt);
  const preset = repeatPresetOf(s, firstAt);
  const set = (p: Partial<RepeatState>) => setS((cur) => ({ ...cur, ...p }));
  const forever: RepeatUntil = { kind: "forever" };
  const presets: [string, string, () => void][] = [
    ["none", "不重复", () => set({ off: true })],
    [
      "daily",
      "每天",
      () => set({ off: false, monthly: false, every: 1, weekdays: [0, 1, 2, 3, 4, 5, 6], until: forever }),
    ],
    [
      "weekdays",
      "工作日",
      () => set({ off: false, monthly: false, every: 1, weekdays: [1, 2, 3, 4, 5], until: forever }),
    ],
    [
      "weekly",
      "每周" + WEEKDAY_CHAR[f.day()],
      () => set({ off: false, monthly: false, every: 1, weekdays: [f.day()], until: forever }),
    ],
    [
      "monthly",
      "每月 " + f.date(),
      () => set({ off: false, monthly: true, every: 1, weekdays: [], monthDay: f.date(), until: forever }),
    ],
    ["custom", "自定义", () => set({ off: false })],
  ];
  const pick = () => onPick(repeatRuleOf(s, firstAt));
  const emptyWeek = !s.off && !s.monthly && preset === "custom" && s.weekdays.length === 0;
  const warning = !s.off && s.monthly ? monthDayWarning(s.monthDay) : null;
  return (
    <div className="modal-mask" data-modal onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div
        className="ed-dialog rep-dialog"
        ref={trap.ref}
        {...trap.props}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.stopPropagation();
            onClose();
          } else if (e.key === "Enter" && !(e.target instanceof HTMLButtonElement) && !e.nativeEvent.isComposing) {
            e.preventDefault();
            pick();
          }
        }}
      >
        <div className="ed-head">
          <h2 id={trap.titleId}>重复</h2>
          <span className="ed-hint">点上面一个,下面跟着填好</span>
          <button type="button" className="ed-x" aria-label="关闭" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="rep-presets">
          {presets.map(([key, label, run]) => (
            <button
              key={key}
              type="button"
              className={"rep-p" + (preset === key ? " on" : "")}
              aria-pressed={preset === key}
              onClick={run}
            >
              {label}
            </button>
          ))}
        </div>
        <div className={"rep-rule" + (s.off ? " dim" : "")} inert={s.off}>
          <div className="rep-line">
            <span>每</span>
            <input
              type="number"
              min={1}
              max={52}
              className="rep-num"
              aria-label="间隔"
              value={s.every}
              onChange={(e) => set({ every: clamp(Number(e.target.value), 1, 52, 1) })}
            />
            <span>{s.monthly ? "个月" : "周"}</span>
            <button
              type="button"
              className="rep-unit"
              onClick={() => set(s.monthly ? { monthly: false, weekdays: [f.day()] } : { monthly: true, weekdays: [] })}
            >
              {s.monthly ? "改成按周" : "改成按月"}
            </button>
          </div>
          {s.monthly ? (
            <div className="rep-line">
              <span>在</span>
              <select
                aria-label="每月哪天"
                value={s.monthDay}
                onChange={(e) => set({ monthDay: Number(e.target.value) })}
              >
                {Array.from({ length: 31 }, (_, i) => (
                  <option key={i + 1} value={i + 1}>
                    {i + 1 + " 号"}
                  </option>
                ))}
                <option value={-1}>最后一天</option>
              </select>
            </div>
          ) : (
            <div className="rep-line rep-days">
              {MONDAY_FIRST.map((d) => (
                <button
                  key={d}
                  type="button"
                  className={"rep-d" + (s.weekdays.includes(d) ? " on" : "")}
                  aria-pressed={s.weekdays.includes(d)}
                  onClick={() =>
                    set({
                      monthly: false,
                      weekdays: s.weekdays.includes(d) ? s.weekdays.filter((x) => x !== d) : [...s.weekdays, d],
                    })
                  }
                >
                  {WEEKDAY_CHAR[d]}
                </button>
              ))}
            </div>
          )}
          {warning && (
            <div className="rep-warn" role="note">
              <div>{warning}</div>
              <div>
                想每个月最后一天都响?
                <button type="button" onClick={() => set({ monthDay: -1 })}>
                  改成「最后一天」
                </button>
              </div>
            </div>
          )}
          <div className="rep-until">
            <span className="rep-q">什么时候停</span>
            <label>
              <input
                type="radio"
                name="until"
                checked={s.until.kind === "forever"}
                onChange={() => set({ until: forever })}
              />
              一直重复
            </label>
            <label>
              <input
                type="radio"
                name="until"
                checked={s.until.kind === "date"}
                onChange={() => set({ until: { kind: "date", date: dayKey(f.add(3, "month")) } })}
              />
              到某天
            </label>
            {s.until.kind === "date" && (
              <input
                type="date"
                aria-label="到哪天"
                value={s.until.date}
                onChange={(e) => e.target.value && set({ until: { kind: "date", date: e.target.value } })}
              />
            )}
            <label>
              <input
                type="radio"
                name="until"
                checked={s.until.kind === "count"}
                onChange={() => set({ until: { kind: "count", count: 10 } })}
              />
              重复 N 次
            </label>
            {s.until.kind === "count" && (
              <span>
                <input
                  type="number"
                  min={1}
                  max={999}
                  className="rep-num"
                  aria-label="次数"
                  value={s.until.count}
                  onChange={(e) => set({ until: { kind: "count", count: clamp(Number(e.target.value), 1, 999, 1) } })}
                />
                次后停
              </span>
            )}
          </div>
        </div>
        <div className="rep-sum" data-testid="repeat-summary">
          {repeatSummary(s, firstAt, dayKey(Date.now()))}
        </div>
        <div className="ed-btns">
          <button type="button" className="ed-ghost" onClick={onClose}>
            取消
          </button>
          <button type="button" className="ed-main" disabled={emptyWeek} onClick={pick}>
            用这个
          </button>
        </div>
      </div>
    </div>
  );
}
