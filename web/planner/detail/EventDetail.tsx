// The detail panel of an event occurrence.
import { useRef, useState } from "react";
import { AttachmentPanel } from "../../attachments";
import { platform } from "../../shell/platform";
import { atDayTime, dayjs, dayKey, formatSpan } from "../dates";
import { repeatLabelOf } from "../labels";
import type { ScheduleEvent } from "../records";
import { isDoneOn, isRepeating, occurrenceIndex } from "../recurrence";
import { useReminders } from "../reminders";
import { q, toastWithUndo } from "../scheduleKit";
import { useSchedule } from "../scheduleStore";
import { useNowTick } from "../calendar/viewKit";
import { isMeetingLink, isWebLink, checkedEventUrl } from "../editors/links";
import { RecurrenceEditor } from "../editors/RecurrenceEditor";
import { NoteEditor, type NoteEditorApi } from "./note/NoteEditor";
import { ActivityLog, Checklist, DetailFrame, MenuItem } from "./parts";
import { durationText, eventStatusOf, LEAD_OPTIONS } from "./texts";
import { TitleField } from "./TitleField";
import { TagPicker } from "../today/tagsui/TagPicker";
import type { DetailSel } from "./ItemDetailPane";

const MIN_MS = 60_000;

export interface EventDetailProps {
  e: ScheduleEvent;
  day: string;
  onClose(): void;
  onEdit?(): void;
  onRetarget?(sel: DetailSel): void;
}

/** The occurrence of the event on day D: its start, end and day. */
export function occurrenceOf(e: ScheduleEvent, day: string): { start: number; end?: number; day: string } {
  const s0 = new Date(e.startAt).getTime();
  const length = e.endAt ? new Date(e.endAt).getTime() - s0 : undefined;
  if (!isRepeating(e))
    return { start: s0, end: length !== undefined ? s0 + length : undefined, day: dayKey(e.startAt) };
  const f = new Date(e.startAt);
  const start = dayjs(day).hour(f.getHours()).minute(f.getMinutes()).second(0).millisecond(0).valueOf();
  return { start, end: length !== undefined ? start + length : undefined, day };
}

export function EventDetail({ e, day, onClose, onEdit, onRetarget }: EventDetailProps) {
  const now = useNowTick();
  const s = useSchedule.getState();
  const events = useSchedule((st) => st.events);
  const reminders = useReminders((st) => st.items);
  const care = useReminders((st) => st.care);
  const [repeatOpen, setRepeatOpen] = useState(false);
  const noteApi = useRef<NoteEditorApi | null>(null);
  const occ = occurrenceOf(e, day);
  const repeating = isRepeating(e);
  const done = isDoneOn(e, occ.day);
  const status = eventStatusOf({ done, allDay: !!e.allDay, start: occ.start, end: occ.end }, now);
  const live = status === "进行中";
  const series = e.movedFrom ? events.find((x) => x.id === e.movedFrom!.seriesId) : undefined;
  const fired = reminders.find(
    (r) => r.id === "ev:" + e.id + ":" + dayKey(occ.start) && (r.state === "fired" || r.state === "done"),
  );
  const trigger = e.allDay
    ? atDayTime(occ.start, care.todoRemindTime || "09:00")
    : occ.start - e.remindBeforeMin * MIN_MS;

  const later = () => {
    if (!repeating) s.moveEvent(e.id, new Date(occ.start + 10 * MIN_MS).toISOString());
    else {
      const id = s.detachOccurrence(e.id, day, {
        startAt: new Date(occ.start + 10 * MIN_MS).toISOString(),
        ...(occ.end !== undefined ? { endAt: new Date(occ.end + 10 * MIN_MS).toISOString() } : {}),
      });
      const moved = id ? useSchedule.getState().events.find((x) => x.id === id) : undefined;
      if (moved && onRetarget) onRetarget({ kind: "event", id: moved.id, day: dayKey(moved.startAt) });
      else onClose();
    }
  };
  const setLead = (n: number) => {
    const old = e.remindBeforeMin;
    if (old === n) return;
    s.updateEvent(e.id, { remindBeforeMin: n });
    toastWithUndo(
      q(e.title) + (n === 0 ? "改为准时提醒" : "改为提前 " + n + " 分钟提醒"),
      () => useSchedule.getState().events.find((x) => x.id === e.id)?.remindBeforeMin === n,
      () => void useSchedule.getState().updateEvent(e.id, { remindBeforeMin: old }),
    );
  };
  const url = e.url?.trim();
  return (
    <DetailFrame
      onClose={onClose}
      onEdit={onEdit}
      menu={(close) => (
        <>
          <MenuItem onClick={() => (close(), s.toggleEventDone(e.id, occ.day))}>
            {done ? "标为未完成" : "标记完成"}
          </MenuItem>
          {!e.allDay && <MenuItem onClick={() => (close(), later())}>稍后 10 分钟</MenuItem>}
          {repeating && <MenuItem onClick={() => (close(), s.skipOccurrence(e.id, day), onClose())}>跳过本次</MenuItem>}
          <hr />
          <MenuItem danger onClick={() => (close(), s.deleteEvent(e.id), onClose())}>
            {repeating ? "删除整个系列" : "删除这条日程"}
          </MenuItem>
        </>
      )}
    >
      <div className="dchips">
        <span className={"dchip st " + (live ? "live" : "")}>{status}</span>
        {live && occ.end !== undefined && (
          <span className="dchip">{"还剩 " + Math.ceil((occ.end - now) / MIN_MS) + " 分钟"}</span>
        )}
      </div>
      <TitleField
        title={e.title}
        done={done}
        write={(t) => s.updateEvent(e.id, { title: t })}
        current={() => useSchedule.getState().events.find((x) => x.id === e.id)?.title}
      />
      <TagPicker kind="event" id={e.id} tags={e.tags} />
      <div className="dwhen">
        {formatSpan(occ.start, occ.end, !!e.allDay)}
        {!e.allDay && occ.end !== undefined && " · " + durationText(Math.round((occ.end - occ.start) / MIN_MS))}
      </div>
      {e.location && <div className="dline">{e.location}</div>}
      {url &&
        (isWebLink(url) && checkedEventUrl(url) ? (
          <button type="button" className="dlink" onClick={() => void platform.openExternal(url)}>
            {isMeetingLink(url) ? "进入会议" : "打开链接"}
          </button>
        ) : (
          <div className="dline">{url}</div>
        ))}
      <section className="dsec">
        <h3>重复与提醒</h3>
        {e.movedFrom && (
          <div className="dline">
            {"从重复日程「" +
              (series?.title ?? e.title) +
              "」的 " +
              dayjs(e.movedFrom.day).format("M月D日") +
              " 那一次挪出来" +
              (series ? "" : " · 那个系列已经不在了")}
            {series && (
              <button
                type="button"
                className="ed-ghost sm"
                onClick={() => {
                  const from = e.movedFrom!;
                  const answer = s.rejoinOccurrence(e.id);
                  if (answer === "done" && onRetarget) onRetarget({ kind: "event", id: from.seriesId, day: from.day });
                  else onClose();
                }}
              >
                放回系列
              </button>
            )}
          </div>
        )}
        <div className="dline">
          <button type="button" className="ed-ghost sm" onClick={() => setRepeatOpen(true)}>
            {repeatLabelOf(e)}
          </button>
          {repeating && (
            <>
              <span>{"第 " + occurrenceIndex(e, day) + " 次"}</span>
              <button type="button" className="ed-ghost sm" onClick={() => (s.skipOccurrence(e.id, day), onClose())}>
                跳过本次
              </button>
            </>
          )}
        </div>
        <div className="dline">
          {e.allDay ? (
            <span>按待办提醒时刻</span>
          ) : (
            <select aria-label="提醒" value={e.remindBeforeMin} onChange={(ev) => setLead(Number(ev.target.value))}>
              {LEAD_OPTIONS.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
          )}
          {(e.allDay || e.remindBeforeMin > 0) && (
            <span className="dtrig">
              {fired
                ? dayjs(fired.firedAt ?? fired.fireAt).format("HH:mm") + " 已发送"
                : (dayKey(trigger) === day ? dayjs(trigger).format("HH:mm") : dayjs(trigger).format("M月D日 HH:mm")) +
                  " 触发"}
            </span>
          )}
        </div>
      </section>
      <Checklist kind="event" id={e.id} subtasks={e.subtasks ?? []} />
      <section className="dsec">
        <h3>备注</h3>
        <NoteEditor
          key={e.id}
          value={e.note ?? ""}
          minHeight={106}
          placeholder="写点什么…"
          owner={{ kind: "event", id: e.id }}
          apiRef={noteApi}
          onSave={(text) => {
            const cur = useSchedule.getState().events.find((x) => x.id === e.id);
            if (cur && (cur.note ?? "") !== text) useSchedule.getState().updateEvent(e.id, { note: text || undefined });
          }}
        />
      </section>
      <AttachmentPanel
        kind="event"
        id={e.id}
        onChooseFiles={() => noteApi.current?.captureFilePosition()}
        onCancelFiles={() => noteApi.current?.cancelFilePosition()}
        onFiles={(files) => void noteApi.current?.insertFiles(files)}
      />
      <ActivityLog activity={e.activity ?? []} />
      {repeatOpen && (
        <RecurrenceEditor
          repeat={e.repeat}
          value={e.repeatCustom}
          firstAt={e.startAt}
          onClose={() => setRepeatOpen(false)}
          onPick={(r) => {
            setRepeatOpen(false);
            const old = { repeat: e.repeat, repeatCustom: e.repeatCustom };
            const next = { repeat: r.repeat, repeatCustom: r.custom };
            s.updateEvent(e.id, next);
            const label = repeatLabelOf({ ...next, startAt: e.startAt });
            toastWithUndo(
              q(e.title) + "改为" + label,
              () => {
                const cur = useSchedule.getState().events.find((x) => x.id === e.id);
                return (
                  !!cur &&
                  cur.repeat === next.repeat &&
                  JSON.stringify(cur.repeatCustom ?? null) === JSON.stringify(next.repeatCustom ?? null)
                );
              },
              () => void useSchedule.getState().updateEvent(e.id, old),
            );
          }}
        />
      )}
    </DetailFrame>
  );
}
