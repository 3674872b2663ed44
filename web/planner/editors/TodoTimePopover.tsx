// "安排时间": a to-do's date, time, length and end date, saved at each change, with one undo toast on close.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { dayjs, dayKey, dayTimeSpan, formatSpan } from "../dates";
import type { Todo } from "../records";
import { q, toastWithUndo } from "../scheduleKit";
import { useSchedule } from "../scheduleStore";
import { placePopover } from "../today/viewLabels";
import { MonthPicker, TimeSegment } from "./MonthPicker";
import "./editors.css";

const minutesOf = (hhmm: string) => {
  const [h, m] = hhmm.split(":").map(Number);
  return h * 60 + m;
};
const hhmm = (min: number) =>
  String(Math.floor(min / 60) % 24).padStart(2, "0") + ":" + String(min % 60).padStart(2, "0");

export function TimeSchedulePicker({
  time,
  duration,
  endDate,
  onTime,
  onDuration,
}: {
  time: string;
  duration: number;
  endDate: string;
  onTime(v: string): void;
  onDuration(min: number): void;
}) {
  const [open, setOpen] = useState<"start" | "end" | null>(null);
  const span = (!!endDate && !!time) || duration > 0;
  const endMin = time ? minutesOf(time) + duration : 0;
  const spill = time ? Math.floor(endMin / 1440) : 0;
  return (
    <div className="time-popover-body">
      <div className="time-mode-heading">时刻</div>
      {!endDate && (
        <div className="time-mode-options" role="group" aria-label="时间类型">
          <button type="button" aria-pressed={!span} onClick={() => onDuration(0)}>
            时间
          </button>
          <button type="button" aria-pressed={span} onClick={() => !span && onDuration(60)}>
            时间段
          </button>
        </div>
      )}
      {span && <div className="time-range-label">开始时间</div>}
      <TimeSegment
        value={time}
        onPick={onTime}
        label={span ? "选择开始时间" : "选择时间"}
        expanded={open === "start"}
        onExpandedChange={(o) => setOpen(o ? "start" : null)}
      />
      {span && (
        <>
          <div className="time-range-label">
            结束时间
            {endDate
              ? " " + dayjs(endDate).format("M月D日")
              : spill === 1
                ? " 次日"
                : spill > 1
                  ? " +" + spill + " 天"
                  : ""}
          </div>
          <TimeSegment
            value={time && duration > 0 ? hhmm(endMin % 1440) : ""}
            label="选择结束时间"
            clearLabel="清除结束时间"
            disabled={!time}
            expanded={open === "end"}
            onExpandedChange={(o) => setOpen(o ? "end" : null)}
            onPick={(v) => {
              if (!v) return onDuration(0);
              const len = (minutesOf(v) - minutesOf(time) + 1440) % 1440;
              onDuration(len === 0 ? 1440 : len);
            }}
          />
        </>
      )}
      {!endDate && (
        <div className="time-duration-options">
          <span>要做多久</span>
          {[
            [30, "30 分"],
            [60, "1 小时"],
            [90, "1.5 小时"],
            [120, "2 小时"],
          ].map(([m, label]) => (
            <button
              key={m}
              type="button"
              disabled={!time}
              aria-pressed={duration === m}
              onClick={() => onDuration(m as number)}
            >
              {label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

type Filled = "" | "time" | "range";

/** The popover's fields for a to-do. */
export function popoverFieldsOf(t: Todo): { date: string; time: string; length: number; endDate: string } {
  if (!t.dueAt) return { date: "", time: "", length: 0, endDate: "" };
  const due = dayjs(t.dueAt);
  const end = t.endAt ? dayjs(t.endAt) : undefined;
  const time = t.allDay ? "" : due.format("HH:mm");
  const multi =
    end &&
    (t.allDay ? end.subtract(1, "ms").format("YYYY-MM-DD") !== due.format("YYYY-MM-DD") : !end.isSame(due, "day"));
  const endDate = multi ? (t.allDay ? end!.subtract(1, "ms") : end!).format("YYYY-MM-DD") : "";
  const clockDiff = end ? (end.hour() * 60 + end.minute() - (due.hour() * 60 + due.minute()) + 1440) % 1440 : 0;
  const length = !time || !end ? 0 : multi ? clockDiff : Math.round(end.diff(due, "minute"));
  return { date: due.format("YYYY-MM-DD"), time, length, endDate };
}

export function TodoTimePopover({
  todo,
  onClose,
  anchorSel,
  anchorEl,
}: {
  todo: Todo;
  onClose(): void;
  anchorSel?: string;
  anchorEl?: HTMLElement;
}) {
  const snap = useRef({ dueAt: todo.dueAt, endAt: todo.endAt, allDay: todo.allDay });
  const [f, setF] = useState(() => popoverFieldsOf(todo));
  const [filled, setFilled] = useState<Filled>("");
  const [range, setRange] = useState(() => !!popoverFieldsOf(todo).endDate);
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: 8, top: 8 });
  const closed = useRef(false);

  useLayoutEffect(() => {
    const place = () => {
      const anchor = anchorEl ?? (anchorSel ? document.querySelector(anchorSel) : null);
      const r = anchor?.getBoundingClientRect() ?? { left: 8, top: 8, bottom: 8 };
      setPos(
        placePopover(
          r,
          { width: 280, height: box.current?.offsetHeight ?? 300 },
          { width: window.innerWidth, height: window.innerHeight },
        ),
      );
    };
    place();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [anchorSel, anchorEl]);

  const save = (next: typeof f) => {
    setF(next);
    const span = dayTimeSpan(next.date, next.time, next.length, next.endDate);
    useSchedule
      .getState()
      .updateTodo(todo.id, { dueAt: span.dueAt, endAt: span.endAt, allDay: span.allDay ? true : undefined });
  };

  const close = () => {
    if (closed.current) return;
    closed.current = true;
    const cur = useSchedule.getState().todos.find((t) => t.id === todo.id);
    const s = snap.current;
    if (cur && (cur.dueAt !== s.dueAt || cur.endAt !== s.endAt || !!cur.allDay !== !!s.allDay)) {
      const after = { dueAt: cur.dueAt, endAt: cur.endAt, allDay: cur.allDay };
      const text = cur.dueAt
        ? q(cur.title) +
          (cur.allDay ? "放到" : "定在") +
          " " +
          formatSpan(cur.dueAt, cur.endAt, !!cur.allDay) +
          (filled === "range" ? " —— 开始日期按今天算的" : filled === "time" ? " —— 你只选了时刻,日子按今天算的" : "")
        : q(cur.title) + "改回未分配";
      toastWithUndo(
        text,
        () => {
          const now = useSchedule.getState().todos.find((t) => t.id === todo.id);
          return !!now && now.dueAt === after.dueAt && now.endAt === after.endAt && !!now.allDay === !!after.allDay;
        },
        () => void useSchedule.getState().updateTodo(todo.id, { dueAt: s.dueAt, endAt: s.endAt, allDay: s.allDay }),
      );
    }
    onClose();
  };

  useEffect(() => {
    const down = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node) && !anchorEl?.contains(e.target as Node)) close();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      close();
    };
    window.addEventListener("pointerdown", down, true);
    window.addEventListener("keydown", key, true);
    return () => {
      window.removeEventListener("pointerdown", down, true);
      window.removeEventListener("keydown", key, true);
    };
  });

  const today = dayKey(Date.now());
  return (
    <div
      className="time-popover"
      ref={box}
      role="dialog"
      aria-label="安排时间"
      data-modal
      style={{ position: "fixed", left: pos.left, top: pos.top, width: 280 }}
    >
      <div className="tp-head">
        <span>安排时间</span>
        <button type="button" className="ed-x" aria-label="关闭时间选择" onClick={close}>
          ✕
        </button>
      </div>
      <div className="tp-label">日期</div>
      <MonthPicker
        value={f.date}
        onPick={(d) => {
          setFilled("");
          save({ ...f, date: d, endDate: f.endDate && f.endDate < d ? d : f.endDate });
        }}
      />
      <label className="date-range-toggle">
        <input
          type="checkbox"
          checked={range}
          onChange={(e) => {
            if (e.target.checked) {
              setRange(true);
              const date = f.date || today;
              if (!f.date) setFilled("range");
              save({ ...f, date, endDate: dayKey(dayjs(date).add(1, "day")) });
            } else {
              setRange(false);
              save({ ...f, endDate: "", length: 0 });
            }
          }}
        />
        跨日期的时间段
      </label>
      {range && (
        <div className="date-range-end">
          <span>{"结束日期" + (f.time ? "" : "（含当天）")}</span>
          <input
            type="date"
            aria-label="结束日期"
            min={f.date}
            value={f.endDate}
            onChange={(e) => {
              const v = e.target.value;
              if (!v || v < f.date) return;
              save({ ...f, endDate: v });
            }}
          />
        </div>
      )}
      <TimeSchedulePicker
        time={f.time}
        duration={f.length}
        endDate={f.endDate}
        onTime={(v) => {
          if (v) {
            if (!f.date) {
              setFilled("time");
              return save({ ...f, date: today, time: v });
            }
            return save({ ...f, time: v });
          }
          if (filled === "time" && !f.endDate) {
            setFilled("");
            return save({ ...f, date: "", time: "", length: 0 });
          }
          save({ ...f, time: "", length: 0 });
        }}
        onDuration={(m) => {
          if (!f.time) return setF({ ...f, length: m });
          save({ ...f, length: m });
        }}
      />
    </div>
  );
}
