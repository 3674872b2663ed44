// A month of days to pick one from, and the hour and minute columns of the time pickers.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { currentWeekStart, dayjs, dayKey } from "../dates";
import "./editors.css";

/** 42 day keys from the week start of the month's first day. */
export function pickerDays(month: string): string[] {
  const first = dayjs(month).startOf("month");
  const ws = currentWeekStart();
  const start = first.subtract((first.day() - ws + 7) % 7, "day");
  return Array.from({ length: 42 }, (_, i) => dayKey(start.add(i, "day")));
}

export function MonthPicker({
  value,
  onPick,
  month,
  onMonthChange,
  dots,
}: {
  value: string;
  onPick(day: string): void;
  month?: string;
  onMonthChange?(m: string): void;
  dots?: (day: string) => boolean;
}) {
  const [own, setOwn] = useState(() =>
    dayjs(value || Date.now())
      .startOf("month")
      .format("YYYY-MM-DD"),
  );
  const shown = month ?? own;
  const setMonth = (m: string) => (onMonthChange ? onMonthChange(m) : setOwn(m));
  const days = pickerDays(shown);
  const m = dayjs(shown).month();
  const rows = dayjs(days[35]).month() === m ? 6 : 5;
  const today = dayKey(Date.now());
  return (
    <div className="month-picker">
      <div className="tp-h">
        <button
          type="button"
          aria-label="上个月"
          title="上个月"
          onClick={() => setMonth(dayjs(shown).subtract(1, "month").format("YYYY-MM-DD"))}
        >
          ‹
        </button>
        <span>{dayjs(shown).format("YYYY 年 M 月")}</span>
        <button
          type="button"
          aria-label="下个月"
          title="下个月"
          onClick={() => setMonth(dayjs(shown).add(1, "month").format("YYYY-MM-DD"))}
        >
          ›
        </button>
      </div>
      <div className="tp-wk">
        {days.slice(0, 7).map((d) => (
          <span key={d}>{dayjs(d).format("dd")}</span>
        ))}
      </div>
      <div className="tp-grid">
        {days.slice(0, rows * 7).map((d) => (
          <button
            key={d}
            type="button"
            data-day={d}
            className={[
              "cal-d",
              dayjs(d).month() !== m && "out",
              d === today && "today",
              d === value && "on",
              dots?.(d) && d !== value && "dot",
            ]
              .filter(Boolean)
              .join(" ")}
            onClick={() => onPick(d)}
          >
            {dayjs(d).date()}
          </button>
        ))}
      </div>
    </div>
  );
}

const pad = (n: number) => String(n).padStart(2, "0");

/** Hour and minute list boxes; arrows, Home and End move and pick at once. */
export function TimeColumns({ value, now, onPick }: { value: string; now: number; onPick(hhmm: string): void }) {
  const [h, m] = value ? value.split(":") : ["", ""];
  const nowD = new Date(now);
  const col = (label: string, aria: string, count: number, chosen: string, nowV: number, pick: (v: string) => void) => {
    const focusV = chosen || pad(nowV) || "00";
    return (
      <Column
        key={label}
        label={label}
        aria={aria}
        count={count}
        chosen={chosen}
        nowV={pad(nowV)}
        focusV={focusV}
        pick={pick}
      />
    );
  };
  return (
    <div className="time-columns">
      {col("时", "小时", 24, h, nowD.getHours(), (v) => onPick(v + ":" + (m || "00")))}
      <span className="time-column-separator">:</span>
      {col("分", "分钟", 60, m, nowD.getMinutes(), (v) => onPick((h || "09") + ":" + v))}
    </div>
  );
}

function Column({
  label,
  aria,
  count,
  chosen,
  nowV,
  focusV,
  pick,
}: {
  label: string;
  aria: string;
  count: number;
  chosen: string;
  nowV: string;
  focusV: string;
  pick(v: string): void;
}) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = box.current?.querySelector<HTMLElement>(`[data-v="${focusV}"]`);
    const list = box.current;
    if (el && list) list.scrollTop = el.offsetTop - list.clientHeight / 2 + el.offsetHeight / 2;
  }, [focusV]);
  const values = Array.from({ length: count }, (_, i) => pad(i));
  const move = (to: number) => {
    const v = values[Math.max(0, Math.min(count - 1, to))];
    pick(v);
    requestAnimationFrame(() => box.current?.querySelector<HTMLElement>(`[data-v="${v}"]`)?.focus());
  };
  return (
    <div className="time-column">
      <div className="time-column-label">{label}</div>
      <div className="tcol" role="listbox" aria-label={aria} ref={box}>
        {values.map((v, i) => (
          <button
            key={v}
            type="button"
            role="option"
            data-v={v}
            aria-selected={v === chosen}
            tabIndex={v === focusV ? 0 : -1}
            className={[v === chosen && "on", v !== chosen && v === nowV && "now"].filter(Boolean).join(" ")}
            onClick={() => pick(v)}
            onKeyDown={(e) => {
              const to =
                e.key === "ArrowDown"
                  ? i + 1
                  : e.key === "ArrowUp"
                    ? i - 1
                    : e.key === "Home"
                      ? 0
                      : e.key === "End"
                        ? count - 1
                        : null;
              if (to === null) return;
              e.preventDefault();
              move(to);
            }}
          >
            {v}
          </button>
        ))}
      </div>
    </div>
  );
}

/** A toggle showing a time (or "不定时刻") that opens the columns, with a clear button. */
export function TimeSegment({
  value,
  onPick,
  label,
  disabled,
  clearLabel = "清除时间",
  expanded,
  onExpandedChange,
}: {
  value: string;
  onPick(v: string): void;
  label: string;
  disabled?: boolean;
  clearLabel?: string;
  expanded: boolean;
  onExpandedChange(open: boolean): void;
}) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (expanded) setNow(Date.now());
  }, [expanded]);
  return (
    <div className="time-segment-control">
      <div className="time-segment-row">
        <button
          type="button"
          className={"time-segment-toggle" + (value ? " has-time" : "")}
          aria-label={label}
          aria-expanded={expanded}
          disabled={disabled}
          onClick={() => onExpandedChange(!expanded)}
        >
          {value || "不定时刻"}
        </button>
        {value && (
          <button
            type="button"
            className="time-segment-clear"
            aria-label={clearLabel}
            title={clearLabel}
            onClick={() => {
              onPick("");
              onExpandedChange(false);
            }}
          >
            ✕
          </button>
        )}
      </div>
      {expanded && !disabled && <TimeColumns value={value} now={now} onPick={onPick} />}
    </div>
  );
}
