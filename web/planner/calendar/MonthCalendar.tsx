// The month calendar: six weeks of day cells with chips placed by time and a "+" counter.
import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { dayjs, dayKey } from "../dates";
import { useSchedule } from "../scheduleStore";
import { monthCells, type MonthCell } from "./gridData";
import { placeChips } from "./month";
import { isSelected, useNowTick, type OpenFn, type SelLike } from "./viewKit";
import "./calendar.css";

export interface MonthCalendarProps {
  anchor: string;
  sel?: SelLike | null;
  onOpen: OpenFn;
  onPickDay?: (day: string) => void;
}

const CHIP_H = 16;

function MonthDay({
  cell,
  anchor,
  today,
  sel,
  onOpen,
  onPickDay,
}: {
  cell: MonthCell;
  anchor: string;
  today: string;
  sel?: SelLike | null;
  onOpen: OpenFn;
  onPickDay?: (day: string) => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [h, setH] = useState(0);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setH(el.clientHeight);
    measure();
    const ro = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    ro?.observe(el);
    return () => ro?.disconnect();
  }, []);
  const placed = useMemo(
    () =>
      placeChips(
        cell.chips.map((c) => c.at),
        cell.chips.map(() => CHIP_H),
        h,
      ),
    [cell.chips, h],
  );
  const wd = dayjs(cell.day).day();
  const cls = [
    "mc",
    !cell.inMonth && "dim",
    cell.day === today && "today",
    cell.day === anchor && "on",
    (wd === 0 || wd === 6) && "wknd",
  ]
    .filter(Boolean)
    .join(" ");
  const bar = cell.everyDay;
  return (
    <div className={cls} title="双击进入这天" data-day={cell.day} onDoubleClick={() => onPickDay?.(cell.day)}>
      <div className="mc-d">{dayjs(cell.day).date()}</div>
      {bar.length > 0 && (
        <button
          type="button"
          className="mbar"
          title={bar.map((e) => e.title).join(" · ")}
          aria-label={bar.map((e) => e.title).join(" · ") + "(" + bar.length + " 条重复日程)"}
          onClick={() => onOpen("event", bar[0].id, cell.day)}
        />
      )}
      <div className="mevs" ref={box}>
        {placed.tops.map((top, i) => {
          const c = cell.chips[i];
          return (
            <button
              key={c.key}
              type="button"
              className={[
                "mev",
                c.kind === "todo" && "todo",
                c.done && "on",
                c.overdue && "od",
                isSelected(sel, c.kind, c.id, c.kind === "event" ? cell.day : undefined) && "sel",
              ]
                .filter(Boolean)
                .join(" ")}
              style={{ top, height: CHIP_H }}
              onClick={() => onOpen(c.kind, c.id, c.kind === "event" ? cell.day : undefined)}
            >
              {c.title}
            </button>
          );
        })}
      </div>
      {placed.hidden > 0 && <span className="mmore">{"+" + placed.hidden}</span>}
    </div>
  );
}

export function MonthCalendar({ anchor, sel, onOpen, onPickDay }: MonthCalendarProps) {
  const now = useNowTick();
  const events = useSchedule((s) => s.events);
  const todos = useSchedule((s) => s.todos);
  const today = dayKey(now);
  const cells = useMemo(() => monthCells(events, todos, anchor, now), [events, todos, anchor, now]);
  const names = cells.slice(0, 7).map((c) => dayjs(c.day).format("dd"));
  return (
    <div className="mgrid-wrap" data-testid="month-calendar">
      <div className="mgrid mh">
        {names.map((n) => (
          <div key={n} className="mh-d">
            {n}
          </div>
        ))}
      </div>
      <div className="mgrid mcells">
        {cells.map((cell) => (
          <MonthDay
            key={cell.day}
            cell={cell}
            anchor={anchor}
            today={today}
            sel={sel}
            onOpen={onOpen}
            onPickDay={onPickDay}
          />
        ))}
      </div>
    </div>
  );
}
