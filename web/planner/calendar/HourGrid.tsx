// The hour grid shared by the day and week calendars: axis, columns, blocks, gestures and the now line.
import { useLayoutEffect, useMemo, useRef, type ReactNode } from "react";
import { dayjs, dayKey, formatSpan } from "../dates";
import { isRepeating } from "../recurrence";
import { useSchedule } from "../scheduleStore";
import type { Resizable } from "./actions";
import type { CalendarItem } from "./gridData";
import { isEveryDaySeries } from "./gridData";
import { blockBox, fitHourRange, layoutLanes, yOf } from "./hours";
import { resizedSpan, shiftedSpan } from "./gestures";
import { useDragCreate, useEdgeResize, useEventMove, type MoveSource } from "./useGestures";
import { useTodoDrag } from "../today/drag/dragState";
import { hm, isSelected, spanTimes, useFitHourHeight, type ContextFn, type OpenFn, type SelLike } from "./viewKit";

const MIN_MS = 60_000;

export interface HourGridProps {
  mode: "day" | "week";
  days: string[];
  itemsByDay: CalendarItem[][];
  rangeTimes: number[];
  now: number;
  sel?: SelLike | null;
  onOpen: OpenFn;
  onFocusDraft?: (msgId: string) => void;
  onCreate?: (start: string, end: string) => void;
  onContext?: ContextFn;
  /** Drawn above the grid, inside the scrolling area (week headers). */
  head?: ReactNode;
  minHourH: number;
  kept: number;
}

function resizableOf(it: CalendarItem): Resizable | null {
  if (it.kind === "event")
    return { kind: "event", ev: it.occ.event, day: it.day, start: it.start, end: it.occ.endAt ? it.end : undefined };
  if (it.kind === "todo")
    return { kind: "todo", todo: it.todo, start: it.start, end: it.todo.endAt ? it.end : undefined };
  if (it.kind === "slot") return { kind: "slot", slot: it.slot, start: it.start, end: it.end };
  return null;
}

export function HourGrid(p: HourGridProps) {
  const [from, to] = useMemo(() => fitHourRange(p.rangeTimes), [p.rangeTimes]);
  const hours = to - from;
  const { ref, hourH } = useFitHourHeight(p.minHourH, hours, p.kept);
  const firstCol = useRef<HTMLDivElement>(null);
  const toggleTodo = useSchedule((s) => s.toggleTodo);
  const updateSlot = useSchedule((s) => s.updateSlot);
  const openOcc = (src: MoveSource) => p.onOpen("event", src.ev.id, src.day);
  const move = useEventMove({
    hourH,
    grid: p.mode === "week",
    columnWidth: () => firstCol.current?.getBoundingClientRect().width,
    onOpen: openOcc,
  });
  const resize = useEdgeResize(hourH);
  const create = useDragCreate({ hourH, fromHour: from, onCreate: (s, e) => p.onCreate?.(s, e) });
  const today = dayKey(p.now);
  // A row dragged over a column: the time under the pointer.
  const dragZone = useTodoDrag((d) => (d.active ? d.zone : null));
  const dragTime = useTodoDrag((d) => (d.active ? d.at : null));
  const dragAt = dragZone && dragTime ? { day: dragZone, at: dragTime } : null;

  // Today's grid keeps now in the middle.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || p.mode !== "day" || p.days[0] !== today) return;
    const y = yOf(p.now, from, hourH);
    el.scrollTop = Math.max(0, y - el.clientHeight / 2);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.days[0], from, to, hourH]);

  const blankContext = (e: React.MouseEvent<HTMLElement>, day: string) => {
    if (!p.onContext || e.target !== e.currentTarget) return;
    e.preventDefault();
    const top = e.currentTarget.getBoundingClientRect().top;
    const minutes = from * 60 + Math.floor((e.clientY - top) / (hourH / 4)) * 15;
    p.onContext(
      { kind: "blank", at: dayjs(day).startOf("day").add(minutes, "minute").toISOString() },
      e.clientX,
      e.clientY,
    );
  };

  const hourLabels = [];
  for (let h = from; h <= to; h++) {
    hourLabels.push(
      <div key={h} className="cal-hour" style={{ top: (h - from) * hourH }}>
        {String(h).padStart(2, "0") + (p.mode === "day" ? ":00" : "")}
      </div>,
    );
  }

  const block = (it: CalendarItem, box: ReturnType<typeof blockBox>, day: string) => {
    const r = resizableOf(it);
    const adjusting = resize.resizing?.key === it.key ? resize.resizing : null;
    const moved = move.moving?.key === it.key ? move.moving : null;
    let start = it.start;
    let end = it.end;
    let top = box.top;
    let height = box.height;
    if (adjusting && r) {
      const span = resizedSpan(r.start, r.end, adjusting.edge, adjusting.change);
      start = span.start;
      end = span.end;
      height = Math.max(((end - start) / 3_600_000) * hourH - 2, hourH / 4);
      top = Math.max(0, yOf(start, from, hourH));
    }
    if (moved) {
      const s = shiftedSpan(it.start, it.end, moved.days, moved.minutes);
      start = s.start;
      end = s.end!;
      top = yOf(start, from, hourH);
    }
    const style = {
      left: `calc(${box.left}% + 1px)`,
      width: `calc(${box.width}% - 2px)`,
      top,
      height: it.kind === "event" && p.mode === "week" && isEveryDaySeries(it.occ.event) ? 14 : height,
      transform:
        moved && moved.days
          ? `translateX(${moved.days * (firstCol.current?.getBoundingClientRect().width ?? 70)}px)`
          : undefined,
    };
    const grips = r && (
      <>
        <span className="cgrip top" aria-hidden onPointerDown={(e) => resize.start(e, it.key, "start", r)} />
        <span className="cgrip bottom" aria-hidden onPointerDown={(e) => resize.start(e, it.key, "end", r)} />
      </>
    );
    const spansDays = dayKey(start) !== dayKey(end - 1);
    if (it.kind === "event") {
      const ev = it.occ.event;
      const repeating = isRepeating(ev);
      const thin = p.mode === "week" && isEveryDaySeries(ev);
      const live = !it.done && !ev.allDay && !!it.occ.endAt && it.start <= p.now && p.now < it.end;
      const showSecond = !thin && (height >= 34 || !!adjusting || !!moved);
      let second = "";
      if (showSecond) {
        if (p.mode === "day") {
          const other =
            moved && moved.days ? dayjs(start).format("M月D日") + " " + dayjs(start).format("ddd") + " " : "";
          second = spansDays ? formatSpan(start, end) : other + spanTimes(start, end);
          if (adjusting) second += " · " + Math.round((end - start) / MIN_MS) + " 分钟";
          else if (ev.location) second += " · " + ev.location;
        } else {
          second = spansDays
            ? formatSpan(start, end)
            : (moved && moved.days ? dayjs(start).format("ddd") + " " : "") + hm(start);
        }
      }
      const cls = [
        "cblk",
        "ev",
        it.done && "on",
        ev.allDay && "allday",
        !it.occ.endAt && "point",
        thin && "thin",
        live && "live",
        isSelected(p.sel, "event", ev.id, day) && "sel",
        moved && "dragging-block",
      ]
        .filter(Boolean)
        .join(" ");
      const tip = p.mode === "week" ? ev.title + " " + (spansDays ? formatSpan(start, end) : hm(start)) : undefined;
      return (
        <div
          key={it.key}
          className={cls}
          style={{ ...style, cursor: repeating ? "pointer" : "grab" }}
          title={tip}
          data-event-id={ev.id}
          data-day={day}
          data-testid="cal-event"
          role="button"
          tabIndex={0}
          onPointerDown={(e) => move.start(e, { key: it.key, ev, day, startAt: it.occ.startAt, endAt: it.occ.endAt })}
          onKeyDown={(e) => {
            if (e.key === "Enter") p.onOpen("event", ev.id, day);
          }}
          onContextMenu={(e) => {
            if (!p.onContext) return;
            e.preventDefault();
            p.onContext({ kind: "event", id: ev.id, day }, e.clientX, e.clientY);
          }}
        >
          <div className="cblk-t">
            {it.done && <span className="cblk-check">✓</span>}
            {ev.title + (repeating && !thin ? "(重复日程)" : "")}
            {live && <span className="cblk-live">{"进行中 " + Math.ceil((it.end - p.now) / MIN_MS) + "′"}</span>}
          </div>
          {second && <div className="cblk-s">{second}</div>}
          {!thin && grips}
        </div>
      );
    }
    if (it.kind === "todo") {
      const t = it.todo;
      const high = t.priority === "high";
      const right = spansDays ? formatSpan(start, end) : t.endAt ? spanTimes(start, end) : hm(start) + " 前";
      return (
        <div
          key={it.key}
          className={["cblk", "todo", high && "hi", isSelected(p.sel, "todo", t.id) && "sel"].filter(Boolean).join(" ")}
          style={{ ...style, minHeight: p.mode === "week" ? 13 : undefined }}
          data-todo-id={t.id}
          title={p.mode === "week" ? formatSpan(start, t.endAt ? end : undefined) + " " + t.title : undefined}
          onClick={() => p.onOpen("todo", t.id)}
          onContextMenu={(e) => {
            if (!p.onContext) return;
            e.preventDefault();
            p.onContext({ kind: "todo", id: t.id }, e.clientX, e.clientY);
          }}
        >
          <div className="cblk-t">
            <button
              type="button"
              className="cblk-done"
              title="完成"
              aria-label={"完成 " + t.title}
              onPointerDown={(e) => e.stopPropagation()}
              onClick={(e) => {
                e.stopPropagation();
                toggleTodo(t.id);
              }}
            />
            <span className="cblk-name">{t.title}</span>
            {high && height < 30 && <span className="cblk-hi">高</span>}
            {p.mode === "day" && <span className="cblk-r">{right}</span>}
          </div>
          {grips}
        </div>
      );
    }
    if (it.kind === "slot") {
      const { slot, todo } = it;
      return (
        <div
          key={it.key}
          className={["cblk", "slot", slot.done && "on"].filter(Boolean).join(" ")}
          style={style}
          data-slot-id={slot.id}
          onClick={() => p.onOpen("todo", todo.id)}
          onContextMenu={(e) => {
            if (!p.onContext) return;
            e.preventDefault();
            p.onContext({ kind: "slot", id: slot.id }, e.clientX, e.clientY);
          }}
        >
          <div className="cblk-t">
            <button
              type="button"
              className="cblk-done"
              aria-label={slot.done ? "标为没做" : "这一段做完了"}
              title={slot.done ? "标为没做" : "这一段做完了"}
              onPointerDown={(e) => e.stopPropagation()}
              onClick={(e) => {
                e.stopPropagation();
                updateSlot(slot.id, { done: !slot.done });
              }}
            />
            <span className="cblk-name">{todo.title + " · 这段时间处理它"}</span>
          </div>
          <div className="cblk-s">{spanTimes(start, end)}</div>
          {grips}
        </div>
      );
    }
    const d = it.pending;
    return (
      <button
        key={it.key}
        type="button"
        className="cblk draft"
        style={{ ...style, height: p.mode === "week" ? 30 : style.height }}
        title="还没确认——点一下回到那条消息"
        onClick={() => p.onFocusDraft?.(d.msgId)}
      >
        <span className="cblk-t">{d.draft.title}</span>
        <span className="cblk-s">{hm(it.start) + " 待确认"}</span>
      </button>
    );
  };

  return (
    <div className={"cal-wrap " + p.mode} ref={ref} data-testid={p.mode === "day" ? "day-calendar" : "week-calendar"}>
      {p.head}
      <div className="cal" style={{ height: hours * hourH }}>
        <div className="cal-times">{hourLabels}</div>
        <div className="cal-cols">
          {p.days.map((day, i) => {
            const d0 = dayjs(day).startOf("day").valueOf();
            const laned = layoutLanes(p.itemsByDay[i]);
            const prev =
              create.preview?.day === day && Math.abs(create.preview.b - create.preview.a) >= 15
                ? create.preview
                : null;
            return (
              <div
                key={day}
                ref={i === 0 ? firstCol : undefined}
                className={[
                  "cal-col",
                  day === today && "today",
                  p.mode === "week" && [0, 6].includes(dayjs(day).day()) && "wknd",
                ]
                  .filter(Boolean)
                  .join(" ")}
                data-day={day}
                data-drop-day={day}
                data-drop-from={from}
                data-drop-hourh={hourH}
                onPointerDown={(e) => create.start(e, day)}
                onContextMenu={(e) => blankContext(e, day)}
              >
                {Array.from({ length: hours }, (_, h) => (
                  <div key={h} className="cal-line" style={{ top: h * hourH }} aria-hidden />
                ))}
                {laned.map((l) => block(l.item, blockBox(l, d0, from, hourH), day))}
                {prev && (
                  <div
                    className="cblk preview"
                    style={{
                      top: ((Math.min(prev.a, prev.b) - from * 60) / 60) * hourH,
                      height: (Math.abs(prev.b - prev.a) / 60) * hourH,
                      left: 1,
                      right: 1,
                    }}
                  >
                    {spanTimes(d0 + Math.min(prev.a, prev.b) * MIN_MS, d0 + Math.max(prev.a, prev.b) * MIN_MS)}
                  </div>
                )}
                {dragAt?.day === day && (
                  <div className="cdrop" style={{ top: yOf(new Date(dragAt.at).getTime(), from, hourH) }} aria-hidden />
                )}
                {day === today && <div className="cnow" style={{ top: yOf(p.now, from, hourH) }} aria-hidden />}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
