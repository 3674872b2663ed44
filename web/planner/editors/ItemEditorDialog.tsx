// The modal form for a new or existing event or to-do, with the choice of one occurrence or the series.
import { useState } from "react";
import { dayjs } from "../dates";
import { repeatLabelOf } from "../labels";
import { LEAD_OPTIONS } from "../detail/texts";
import {
  deleteFromEditor,
  initialFields,
  initialScope,
  openedOccurrence,
  saveEditor,
  type EditorFields,
  type EditorTarget,
  type Scope,
} from "./editorSave";
import { RecurrenceEditor } from "./RecurrenceEditor";
import { useFocusTrap } from "./useFocusTrap";
import { TimeInput } from "../../ui/TimeInput";
import "./editors.css";

export interface ItemEditorDialogProps {
  target: EditorTarget;
  isNew: boolean;
  onClose(): void;
}

export function ItemEditorDialog({ target, isNew, onClose }: ItemEditorDialogProps) {
  const [scope, setScope] = useState<Scope>(() => (isNew ? "series" : initialScope(target)));
  const [f, setF] = useState<EditorFields>(() => initialFields(target, isNew ? "series" : initialScope(target)));
  const [error, setError] = useState("");
  const [repeatOpen, setRepeatOpen] = useState(false);
  const trap = useFocusTrap();
  const set = (p: Partial<EditorFields>) => setF((cur) => ({ ...cur, ...p }));
  const isEvent = target.type === "event";
  const occ = !isNew ? openedOccurrence(target) : null;
  const heading = (isNew ? "新建" : "编辑") + (isEvent ? "日程" : "待办");
  const switchScope = (s: Scope) => {
    setScope(s);
    const fresh = initialFields(target, s);
    set({ date: fresh.date, startTime: fresh.startTime, endDate: fresh.endDate, endTime: fresh.endTime });
  };
  const save = () => {
    const r = saveEditor(target, f, scope, isNew);
    if (!r.ok) return setError(r.error);
    onClose();
  };
  const firstAt = (() => {
    if (!isNew)
      return target.item.id !== "new" && isEvent ? (target.item as { startAt: string }).startAt : dayjs().toISOString();
    return dayjs(f.date || Date.now())
      .hour(Number((f.startTime || "09:00").slice(0, 2)))
      .minute(Number((f.startTime || "09:00").slice(3)))
      .second(0)
      .millisecond(0)
      .toISOString();
  })();
  return (
    <div className="modal-mask" data-modal onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div
        className="ed-dialog"
        ref={trap.ref}
        {...trap.props}
        data-testid="item-editor"
        onKeyDown={(e) => {
          if (e.key === "Escape" && !repeatOpen) {
            e.stopPropagation();
            onClose();
          } else if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing && e.keyCode !== 229) {
            const el = e.target as HTMLElement;
            if (el.closest(".ed-note") || el instanceof HTMLButtonElement) return;
            e.preventDefault();
            save();
          }
        }}
      >
        <div className="ed-head">
          <h2 id={trap.titleId}>{heading}</h2>
        </div>
        {occ && (
          <div className="ed-scope" role="radiogroup" aria-label="改哪一次">
            <label>
              <input type="radio" name="scope" checked={scope === "one"} onChange={() => switchScope("one")} />
              {"只改这一次(" + dayjs(target.day).format("M月D日") + ")"}
            </label>
            <label>
              <input type="radio" name="scope" checked={scope === "series"} onChange={() => switchScope("series")} />
              整个系列
            </label>
          </div>
        )}
        <div className="ed-rows">
          <label className="ed-row">
            <span>标题</span>
            <input
              autoFocus
              maxLength={200}
              value={f.title}
              onChange={(e) => set({ title: e.target.value })}
              aria-label="标题"
            />
          </label>
          <div className="ed-row">
            <span>{isEvent ? "时间" : "截止"}</span>
            <input type="date" aria-label="日期" value={f.date} onChange={(e) => set({ date: e.target.value })} />
            {!f.allDay && (
              <TimeInput label="开始时间" value={f.startTime} allowEmpty onChange={(v) => set({ startTime: v })} />
            )}
            {!isEvent && f.date && (
              <button
                type="button"
                className="ed-ghost sm"
                onClick={() => set({ date: "", startTime: "", endDate: "", endTime: "" })}
              >
                清除
              </button>
            )}
          </div>
          <div className="ed-row">
            <span>到</span>
            <input
              type="date"
              aria-label="结束日期"
              min={f.date || undefined}
              value={f.endDate}
              onChange={(e) => set({ endDate: e.target.value })}
            />
            {!f.allDay && (
              <TimeInput label="结束时间" value={f.endTime} allowEmpty onChange={(v) => set({ endTime: v })} />
            )}
          </div>
          <label className="ed-row">
            <span>全天</span>
            <input type="checkbox" checked={f.allDay} onChange={(e) => set({ allDay: e.target.checked })} />
            <span className="ed-hint">只安排日期；结束日期包含当天</span>
          </label>
          {isEvent && (
            <>
              <label className="ed-row">
                <span>地点</span>
                <input
                  maxLength={200}
                  placeholder="(可留空)"
                  value={f.location}
                  onChange={(e) => set({ location: e.target.value })}
                />
              </label>
              <div className="ed-row">
                <span>线上链接</span>
                <input
                  maxLength={500}
                  aria-label="线上链接"
                  placeholder="https://…(视频会议/文档,可留空)"
                  value={f.url}
                  onChange={(e) => set({ url: e.target.value })}
                />
                {f.url && (
                  <button type="button" className="ed-ghost sm" aria-label="清除链接" onClick={() => set({ url: "" })}>
                    ✕
                  </button>
                )}
              </div>
              <div className="ed-row">
                <span>提醒</span>
                {f.allDay ? (
                  <span className="ed-hint">按设置中的待办提醒时刻</span>
                ) : (
                  <select aria-label="提醒" value={f.lead} onChange={(e) => set({ lead: Number(e.target.value) })}>
                    {LEAD_OPTIONS.map((o) => (
                      <option key={o.value} value={o.value}>
                        {o.value === 0 ? "准时" : "提前 " + o.value + " 分钟"}
                      </option>
                    ))}
                  </select>
                )}
              </div>
              {scope === "series" && (
                <div className="ed-row">
                  <span>重复</span>
                  <button type="button" className="ed-ghost" onClick={() => setRepeatOpen(true)}>
                    {repeatLabelOf({ repeat: f.repeat, repeatCustom: f.repeatCustom, startAt: firstAt })}
                  </button>
                </div>
              )}
            </>
          )}
          {!isEvent && (
            <div className="ed-row">
              <span>优先级</span>
              <select
                aria-label="优先级"
                value={f.priority}
                onChange={(e) => set({ priority: e.target.value as EditorFields["priority"] })}
              >
                <option value="high">高</option>
                <option value="mid">中</option>
                <option value="low">低</option>
              </select>
            </div>
          )}
          <label className="ed-row ed-note">
            <span>备注</span>
            <textarea
              maxLength={2000}
              placeholder="(可留空)"
              value={f.note}
              onChange={(e) => set({ note: e.target.value })}
            />
          </label>
        </div>
        {error && (
          <div className="ed-error" role="alert">
            {error}
          </div>
        )}
        <div className="ed-btns">
          {!isNew && (
            <button
              type="button"
              className="ed-danger"
              onClick={() => {
                deleteFromEditor(target, scope);
                onClose();
              }}
            >
              {scope === "one" && occ ? "删除这一次" : "删除"}
            </button>
          )}
          <span className="ed-spacer" />
          <button type="button" className="ed-ghost" onClick={onClose}>
            取消
          </button>
          <button type="button" className="ed-main" onClick={save}>
            保存
          </button>
        </div>
      </div>
      {repeatOpen && (
        <RecurrenceEditor
          repeat={f.repeat}
          value={f.repeatCustom}
          firstAt={firstAt}
          onClose={() => setRepeatOpen(false)}
          onPick={(r) => {
            set({ repeat: r.repeat, repeatCustom: r.custom });
            setRepeatOpen(false);
          }}
        />
      )}
    </div>
  );
}
