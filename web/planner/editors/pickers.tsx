// Small pickers of the context menu: quick dates, the time wheel, end-time options and the
// date-and-time row that opens them.
import { useEffect, useState, type ReactNode } from "react";
import { dayjs, dayKey } from "../dates";
import { occurrencesInRange } from "../recurrence";
import { useSchedule } from "../scheduleStore";
import { MonthPicker } from "./MonthPicker";
import { parseTypedDate, parseTypedTime } from "./typed";

const pad = (n: number) => String(n).padStart(2, "0");

/** The next Monday; a week ahead when today is a Monday. */
export function nextMonday(today: string): string {
  const d = dayjs(today);
  const ahead = (8 - d.day()) % 7 || 7;
  return dayKey(d.add(ahead, "day"));
}

export function QuickDateChips({
  value,
  onPick,
  onClose,
}: {
  value: string;
  onPick(day: string): void;
  onClose(): void;
}) {
  const events = useSchedule((s) => s.events);
  const todos = useSchedule((s) => s.todos);
  const [month, setMonth] = useState(() =>
    dayjs(value || Date.now())
      .startOf("month")
      .format("YYYY-MM-DD"),
  );
  const from = dayjs(month).startOf("month").subtract(7, "day");
  const busy = new Set<string>();
  for (const [d, list] of occurrencesInRange(events, dayKey(from), dayKey(from.add(50, "day"))))
    if (list.length) busy.add(d);
  for (const t of todos) if (t.dueAt) busy.add(dayKey(t.dueAt));
  const today = dayKey(Date.now());
  const pick = (d: string) => {
    onPick(d);
    onClose();
  };
  return (
    <div className="tp-pop" style={{ width: 220 }}>
      <MonthPicker value={value} onPick={pick} month={month} onMonthChange={setMonth} dots={(d) => busy.has(d)} />
      <div className="tp-q">
        <button type="button" onClick={() => pick(today)}>
          今天
        </button>
        <button type="button" onClick={() => pick(dayKey(dayjs(today).add(1, "day")))}>
          明天
        </button>
        <button type="button" onClick={() => pick(nextMonday(today))}>
          下周一
        </button>
      </div>
    </div>
  );
}

export function TimeWheel({ value, onPick, onClose }: { value: string; onPick(hhmm: string): void; onClose(): void }) {
  const [h, m] = value ? value.split(":") : ["", ""];
  const nowH = pad(new Date().getHours());
  return (
    <div className="tp-pop tp-t" style={{ width: 152 }}>
      <div className="tcol-wrap">
        <div className="tcol" aria-label="时">
          <div className="time-column-label">时</div>
          {Array.from({ length: 24 }, (_, i) => pad(i)).map((v) => (
            <button
              key={v}
              type="button"
              className={[v === h && "on", v === nowH && v !== h && "now"].filter(Boolean).join(" ")}
              onClick={() => onPick(v + ":" + (m || "00"))}
            >
              {v}
            </button>
          ))}
        </div>
        <div className="tcol" aria-label="分">
          <div className="time-column-label">分</div>
          {Array.from({ length: 60 }, (_, i) => pad(i)).map((v) => (
            <button
              key={v}
              type="button"
              className={v === m ? "on" : ""}
              onClick={() => {
                onPick((h || "09") + ":" + v);
                onClose();
              }}
            >
              {v}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

const END_STEPS = [15, 30, 45, 60, 90, 120, 180, 240];

/** "45 分钟", "1 小时", "1.5 小时". */
export function lengthLabel(min: number): string {
  if (min < 60) return min + " 分钟";
  const h = min / 60;
  return (Number.isInteger(h) ? String(h) : h.toFixed(1)) + " 小时";
}

export function endOptions(start: number): { hhmm: string; nextDay: boolean; label: string; at: number }[] {
  return END_STEPS.map((m) => {
    const at = start + m * 60_000;
    return { hhmm: dayjs(at).format("HH:mm"), nextDay: dayKey(at) !== dayKey(start), label: lengthLabel(m), at };
  });
}

export function EndTimeOptions({
  start,
  value,
  onPick,
  onClose,
}: {
  start: number;
  value: string;
  onPick(hhmm: string): void;
  onClose(): void;
}) {
  return (
    <div className="tp-pop tcol ends" style={{ width: 176 }}>
      {endOptions(start).map((o) => (
        <button
          key={o.at}
          type="button"
          className={o.hhmm === value ? "on" : ""}
          onClick={() => {
            onPick(o.hhmm);
            onClose();
          }}
        >
          {o.hhmm}
          {o.nextDay && <span className="tcol-next">次日</span>}
          <span className="tcol-len">{o.label}</span>
        </button>
      ))}
    </div>
  );
}

export type OpenPicker = "date" | "time" | "endDate" | "endTime" | null;

/** A label with a typed date ("YYYY/MM/DD") and time field, each opening its picker. */
export function TimePopover({
  label,
  date,
  time,
  emptyTime,
  open,
  onOpen,
  onDate,
  onTime,
  renderPop,
}: {
  label: string;
  date: string;
  time: string;
  emptyTime?: boolean;
  open: "date" | "time" | null;
  onOpen(which: "date" | "time" | null): void;
  onDate(day: string): void;
  onTime(hhmm: string): void;
  renderPop(which: "date" | "time"): ReactNode;
}) {
  const shownDate = date ? date.replace(/-/g, "/") : "";
  const [d, setD] = useState(shownDate);
  const [t, setT] = useState(emptyTime ? "" : time);
  useEffect(() => setD(shownDate), [shownDate]);
  useEffect(() => setT(emptyTime ? "" : time), [time, emptyTime]);
  const commitDate = () => {
    const parsed = parseTypedDate(d, date || Date.now());
    if (parsed) onDate(parsed);
    else setD(shownDate);
  };
  const commitTime = () => {
    if (!t && emptyTime) return;
    const parsed = parseTypedTime(t);
    if (parsed) onTime(parsed);
    else setT(emptyTime ? "" : time);
  };
  return (
    <div className="tp-seg">
      <span className="tp-label">{label}</span>
      <span className="tp-field" data-time-field>
        <input
          aria-label={label + "日期"}
          maxLength={10}
          value={d}
          onFocus={() => onOpen("date")}
          onClick={() => onOpen("date")}
          onChange={(e) => setD(e.target.value)}
          onBlur={commitDate}
          onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), commitDate())}
        />
        <button type="button" title="日历" aria-label="日历" onClick={() => onOpen(open === "date" ? null : "date")}>
          ▦
        </button>
      </span>
      <span className="tp-field" data-time-field>
        <input
          aria-label={label + "时刻"}
          placeholder="--:--"
          maxLength={5}
          value={t}
          onFocus={() => onOpen("time")}
          onClick={() => onOpen("time")}
          onChange={(e) => setT(e.target.value)}
          onBlur={commitTime}
          onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), commitTime())}
        />
        <button
          type="button"
          title="选时刻"
          aria-label="选时刻"
          onClick={() => onOpen(open === "time" ? null : "time")}
        >
          ◷
        </button>
      </span>
      {open && (
        <div className="tp-pop-host" data-time-field>
          {renderPop(open)}
        </div>
      )}
    </div>
  );
}
