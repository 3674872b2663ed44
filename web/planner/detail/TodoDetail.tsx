// The detail panel of a to-do, live or in the trash.
import { useRef, useState } from "react";
import { AttachmentPanel } from "../../attachments";
import { useFocus } from "../../focus/focusStore";
import { dayjs, dayKey, formatSpan } from "../dates";
import type { Todo } from "../records";
import { dismissRemindersFor } from "../reminders";
import { useSchedule } from "../scheduleStore";
import { customRepeatText, isCustomRepeat } from "../todoRecurrence";
import { isTodoOverdue, pomoEstimateOf, todoHasTime } from "../todos";
import { useNowTick } from "../calendar/viewKit";
import { byIdAttr } from "../calendar/dom";
import { TodoTimePopover } from "../editors/TodoTimePopover";
import { NoteEditor, type NoteEditorApi } from "./note/NoteEditor";
import { ActivityLog, Checklist, DetailFrame, MenuItem, PriorityMenu, TomatoIcon } from "./parts";
import { pomoProgressText, timeLeftText } from "./texts";
import { TitleField } from "./TitleField";
import { TagPicker } from "../today/tagsui/TagPicker";

export interface TodoDetailProps {
  t: Todo;
  trashed: boolean;
  onClose(): void;
  onEdit?(): void;
  onRepeat?(id: string, el: HTMLElement): void;
}

export function todoWhenText(t: Todo, now: number): string {
  if (!t.dueAt) return "未分配";
  if (t.endAt) return formatSpan(t.dueAt, t.endAt, !!t.allDay);
  const due = dayjs(t.dueAt);
  const day = dayKey(due) === dayKey(now) ? "今天" : due.format("M月D日 ddd");
  return day + (todoHasTime(t) ? " " + due.format("HH:mm") + " 前" : " · 没定时刻");
}

export function TodoDetail({ t, trashed, onClose, onEdit, onRepeat }: TodoDetailProps) {
  const now = useNowTick();
  const s = useSchedule.getState();
  const records = useFocus((f) => f.records);
  const [confirm, setConfirm] = useState(false);
  const [timeOpen, setTimeOpen] = useState(false);
  const noteApi = useRef<NoteEditorApi | null>(null);
  const overdue = isTodoOverdue(t, now);
  const estimate = pomoEstimateOf(t);
  const pomos = records.filter((r) => r.todoId === t.id && r.mode === "pomodoro").length;
  const current = () =>
    useSchedule.getState().todos.find((x) => x.id === t.id) ?? useSchedule.getState().trash.find((x) => x.id === t.id);
  return (
    <DetailFrame
      onClose={onClose}
      onEdit={trashed ? undefined : onEdit}
      menu={(close) =>
        trashed ? (
          <>
            <MenuItem onClick={() => (close(), s.restoreTodo(t.id))}>恢复这条待办</MenuItem>
            <MenuItem onClick={() => (close(), s.toggleTodo(t.id))}>{t.done ? "标为未完成" : "标记完成"}</MenuItem>
            <MenuItem onClick={() => (close(), s.postponeTodo(t.id, "垃圾箱里顺延"))}>顺延到明天</MenuItem>
            <hr />
            <MenuItem danger onClick={() => (close(), setConfirm(true))}>
              从垃圾箱里删掉
            </MenuItem>
          </>
        ) : (
          <>
            <MenuItem onClick={() => (close(), s.toggleTodo(t.id))}>{t.done ? "标为未完成" : "标记完成"}</MenuItem>
            <MenuItem
              onClick={() => {
                close();
                dismissRemindersFor(t.id, "顺延到明天");
                s.postponeTodo(t.id, "详情里顺延");
              }}
            >
              顺延到明天
            </MenuItem>
            <hr />
            <MenuItem danger onClick={() => (close(), s.deleteTodo(t.id), onClose())}>
              删除这条待办
            </MenuItem>
          </>
        )
      }
    >
      {trashed && !confirm && (
        <div className="dtrash">
          已删除 · 在垃圾箱里等你处理
          <button type="button" className="ed-ghost sm" onClick={() => s.restoreTodo(t.id)}>
            恢复
          </button>
        </div>
      )}
      {trashed && confirm && (
        <div className="dtrash warn">
          {"把「" + t.title + "」从垃圾箱里删掉 —— 这一步不能撤销,应用里就找不回来了。"}
          <div className="btnrow sub">
            <button type="button" className="ed-ghost sm" onClick={() => setConfirm(false)}>
              取消
            </button>
            <button type="button" className="ed-danger sm" onClick={() => (s.purgeTodo(t.id), onClose())}>
              删掉
            </button>
          </div>
        </div>
      )}
      <div className="dchips">
        <span className={"dchip st" + (overdue ? " od" : "")}>
          {t.done ? "已完成" : overdue && todoHasTime(t) ? "逾期" : "待办"}
        </span>
        {t.priority === "high" && <span className="dchip od">高优先级</span>}
        {!t.done && todoHasTime(t) && !overdue && (
          <span className="dchip">{timeLeftText(new Date(t.dueAt!).getTime(), now)}</span>
        )}
      </div>
      <TitleField
        title={t.title}
        done={t.done}
        write={(title) => !!s.updateTodo(t.id, { title })}
        current={() => current()?.title}
      />
      <TagPicker kind="todo" id={t.id} tags={t.tags} />
      <div className="dline">
        <button
          type="button"
          className={"dwhen btn" + (overdue ? " od" : "") + (timeOpen ? " open" : "")}
          title="改时间"
          data-todo-time={t.id}
          onClick={() => setTimeOpen(!timeOpen)}
        >
          {todoWhenText(t, now)}
        </button>
      </div>
      {timeOpen && !trashed && (
        <TodoTimePopover todo={t} anchorSel={byIdAttr("data-todo-time", t.id)} onClose={() => setTimeOpen(false)} />
      )}
      <div className="dline">
        <PriorityMenu todoId={t.id} value={t.priority} />
        {onRepeat && !trashed && (
          <button
            type="button"
            className="dchip"
            aria-label="设置待办重复"
            onClick={(e) => onRepeat(t.id, e.currentTarget)}
          >
            {t.recurrence && isCustomRepeat(t.recurrence) ? customRepeatText(t.recurrence) : "设置重复"}
          </button>
        )}
        {(estimate || pomos > 0) && (
          <span className="dpomo">
            <TomatoIcon />
            {pomoProgressText(pomos, estimate)}
          </span>
        )}
      </div>
      <Checklist kind="todo" id={t.id} subtasks={t.subtasks ?? []} />
      <section className="dsec">
        <h3>备注</h3>
        <NoteEditor
          key={t.id}
          value={t.note ?? ""}
          minHeight={106}
          placeholder="写点什么…"
          owner={{ kind: "todo", id: t.id }}
          apiRef={noteApi}
          onSave={(text) => {
            const cur = current();
            if (cur && (cur.note ?? "") !== text) useSchedule.getState().updateTodo(t.id, { note: text || undefined });
          }}
        />
      </section>
      <AttachmentPanel
        kind="todo"
        id={t.id}
        onChooseFiles={() => noteApi.current?.captureFilePosition()}
        onCancelFiles={() => noteApi.current?.cancelFilePosition()}
        onFiles={(files) => void noteApi.current?.insertFiles(files)}
      />
      <ActivityLog activity={t.activity ?? []} />
    </DetailFrame>
  );
}
