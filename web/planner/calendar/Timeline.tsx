// The timeline pane: one day as rows with its free gaps, a week as columns, a month as a strip of days.
import { useEffect, useMemo, useState } from "react";
import { dayjs, dayKey, formatSpan } from "../dates";
import { occurrencesInRange } from "../recurrence";
import { useSchedule } from "../scheduleStore";
import { gapButtonText, gapCreateSpan, timelineSteps } from "./timeline";
import { doneSectionOn, timedItemsOn, untimedLinesOn, type TimelineItem } from "./timelineData";
import { hm, isSelected, useNowTick, type ContextFn, type CreateFn, type OpenFn, type SelLike } from "./viewKit";
import { weekDays } from "./Calendars";
import "./timeline.css";

/** Occurrences of a range of days, read once. */
function useRange(from: string, to: string) {
  const events = useSchedule((s) => s.events);
  return useMemo(() => occurrencesInRange(events, from, to), [events, from, to]);
}

export interface TimelineEntryProps {
  kind: "event" | "todo";
  id: string;
  day: string;
  title: string;
  time: string;
  done: boolean;
  week?: boolean;
  overdue?: boolean;
  recurring?: boolean;
  selected?: boolean;
  onOpen: OpenFn;
  onContext?: ContextFn;
}

export function TimelineEntry(p: TimelineEntryProps) {
  const toggleEventDone = useSchedule((s) => s.toggleEventDone);
  const toggleTodo = useSchedule((s) => s.toggleTodo);
  const target =
    p.kind === "event" ? ({ kind: "event", id: p.id, day: p.day } as const) : ({ kind: "todo", id: p.id } as const);
  const cls = [
    "tl-entry",
    p.week && "tl-week",
    p.kind === "event" ? "tl-event" : "tl-task",
    p.done && "on",
    p.selected && "sel",
    p.overdue && "od",
  ]
    .filter(Boolean)
    .join(" ");
  return (
    <div
      className={cls}
      data-item-id={p.id}
      id={"workspace-hit-" + p.kind + "-" + p.id}
      onContextMenu={(e) => {
        if (!p.onContext) return;
        e.preventDefault();
        p.onContext(target, e.clientX, e.clientY);
      }}
    >
      <button
        type="button"
        className="tl-check"
        aria-pressed={p.done}
        aria-label={(p.done ? "恢复未完成" : "完成") + " " + p.title}
        onClick={() => (p.kind === "event" ? toggleEventDone(p.id, p.day) : toggleTodo(p.id))}
      />
      <button
        type="button"
        className="tl-title"
        onClick={() => p.onOpen(p.kind, p.id, p.kind === "event" ? p.day : undefined)}
      >
        <span className="tl-t">{p.title}</span>
        <span className={"tl-meta" + (p.overdue ? " od" : "")}>{p.time}</span>
      </button>
      {p.onContext && (
        <button
          type="button"
          className="tl-more"
          title="更多"
          aria-label="更多"
          onClick={(e) => {
            const r = e.currentTarget.getBoundingClientRect();
            p.onContext!(target, r.left, r.bottom);
          }}
        >
          ⋯
        </button>
      )}
    </div>
  );
}

function rowTime(i: TimelineItem, now: number): string {
  if (i.kind === "event") return formatSpan(i.start, i.end);
  return (i.start < now && !i.done ? "逾期 · " : "") + hm(i.start) + " 前";
}

export interface DayTimelineProps {
  day: string;
  sel?: SelLike | null;
  onCreate: CreateFn;
  onOpen: OpenFn;
  onContext?: ContextFn;
}

export function DayTimeline({ day, sel, onCreate, onOpen, onContext }: DayTimelineProps) {
  const now = useNowTick();
  const todos = useSchedule((s) => s.todos);
  const byDay = useRange(day, day);
  const occ = byDay.get(day) ?? [];
  const timed = useMemo(() => timedItemsOn(day, occ, todos, now), [day, occ, todos, now]);
  const open = timed.filter((i) => !i.done);
  const isToday = day === dayKey(now);
  const steps = timelineSteps(open, isToday ? now : undefined);
  const done = useMemo(() => doneSectionOn(day, timed, todos, now), [day, timed, todos, now]);
  const [showDone, setShowDone] = useState(false);
  return (
    <div className="timeline-body" data-testid="v62-timeline">
      <div className="tl-head">
        <span className="tl-day">{isToday ? "今天" : dayjs(day).format("M 月 D 日")}</span>
        <span className="tl-count">{timed.length}</span>
      </div>
      <UntimedBar day={day} onOpen={onOpen} onContext={onContext} selectedId={sel?.id} />
      {!timed.length && (
        <div className="empty">
          <div>这一天还没有定时刻的事。</div>
          <div>留点空白，或记下一件想做的事。</div>
        </div>
      )}
      {timed.length > 0 &&
        steps.map((s, i) => {
          if (s.kind === "now") {
            return (
              <div key={"now" + i} className="now" aria-label="现在">
                <span>{hm(now)}</span>
              </div>
            );
          }
          if (s.kind === "gap") {
            return (
              <button
                key={"gap" + s.start}
                type="button"
                className="gap"
                data-drop-at={new Date(s.start).toISOString()}
                onClick={() => {
                  const span = gapCreateSpan(s.start, s.minutes);
                  onCreate(new Date(span.start).toISOString(), new Date(span.end).toISOString());
                }}
              >
                {gapButtonText(s.minutes)}
              </button>
            );
          }
          const it = s.entry;
          return (
            <div
              key={it.kind + it.id}
              className="tl-row"
              data-drop-at={new Date(Math.max(it.start, dayjs(day).valueOf())).toISOString()}
            >
              <div className="tl-time">{hm(Math.max(it.start, dayjs(day).valueOf()))}</div>
              <div className="tl-main">
                <TimelineEntry
                  kind={it.kind}
                  id={it.id}
                  day={day}
                  title={it.title}
                  time={rowTime(it, now)}
                  done={it.done}
                  overdue={it.kind === "todo" && it.start < now}
                  recurring={it.recurring}
                  selected={isSelected(sel, it.kind, it.id, it.kind === "event" ? day : undefined)}
                  onOpen={onOpen}
                  onContext={onContext}
                />
              </div>
            </div>
          );
        })}
      {done.length > 0 && (
        <div className="tl-done">
          <button
            type="button"
            className={"sec" + (showDone ? "" : " fold")}
            aria-expanded={showDone}
            onClick={() => setShowDone(!showDone)}
          >
            已完成 <span className="sec-n">{done.length}</span>
          </button>
          {showDone &&
            done.map((d) => (
              <div key={d.key} className="tl-row">
                <div className="tl-time">{d.time.length === 5 ? d.time : ""}</div>
                <div className="tl-main">
                  <TimelineEntry
                    kind={d.kind}
                    id={d.id}
                    day={day}
                    title={d.title}
                    time={d.time}
                    done
                    onOpen={onOpen}
                    onContext={onContext}
                  />
                </div>
              </div>
            ))}
        </div>
      )}
    </div>
  );
}

export interface UntimedBarProps {
  day: string;
  onOpen: OpenFn;
  onContext?: ContextFn;
  selectedId?: string;
}

interface Chip {
  key: string;
  kind: "event" | "todo";
  id: string;
  title: string;
  extra?: string;
  od?: boolean;
}

function UntimedLine({
  label,
  chips,
  day,
  onOpen,
  onContext,
  selectedId,
  tip,
}: {
  label: string;
  chips: Chip[];
  day: string;
  onOpen: OpenFn;
  onContext?: ContextFn;
  selectedId?: string;
  tip?: string;
}) {
  const [open, setOpen] = useState(false);
  const toggleTodo = useSchedule((s) => s.toggleTodo);
  useEffect(() => setOpen(false), [day]);
  // Folded, the line shows the chips of its first row; wide enough for three here.
  const FIRST_ROW = 3;
  const shown = open ? chips : chips.slice(0, FIRST_ROW);
  const rest = chips.length - shown.length;
  return (
    <div className={"uline" + (open ? "" : " u-fold")}>
      <span className="ut">{label}</span>
      <div className="uchips">
        {shown.map((c) => (
          <span
            key={c.key}
            className={["uchip", c.od && "od", selectedId === c.id && "sel"].filter(Boolean).join(" ")}
            title={tip}
          >
            {c.kind === "todo" && (
              <button
                type="button"
                className="uchip-done"
                aria-label={"完成 " + c.title}
                onClick={() => toggleTodo(c.id)}
              />
            )}
            <button
              type="button"
              className="uchip-t"
              onClick={() => onOpen(c.kind, c.id, c.kind === "event" ? day : undefined)}
            >
              {c.title}
              {c.extra && <span className="uchip-x">{c.extra}</span>}
            </button>
            {onContext && (
              <button
                type="button"
                className="uchip-more"
                title="更多"
                aria-label="更多"
                onClick={(e) => {
                  const r = e.currentTarget.getBoundingClientRect();
                  onContext(
                    c.kind === "event" ? { kind: "event", id: c.id, day } : { kind: "todo", id: c.id },
                    r.left,
                    r.bottom,
                  );
                }}
              >
                ⋯
              </button>
            )}
          </span>
        ))}
        {rest > 0 && (
          <button
            type="button"
            className="u-more"
            aria-label={"展开" + label + "的其余 " + rest + " 项"}
            onClick={() => setOpen(true)}
          >
            {"+" + rest}
          </button>
        )}
        {open && chips.length > FIRST_ROW && (
          <button type="button" className="u-more" onClick={() => setOpen(false)}>
            收起
          </button>
        )}
      </div>
    </div>
  );
}

export function UntimedBar({ day, onOpen, onContext, selectedId }: UntimedBarProps) {
  const now = useNowTick();
  const todos = useSchedule((s) => s.todos);
  const byDay = useRange(day, day);
  const lines = useMemo(() => untimedLinesOn(day, byDay.get(day) ?? [], todos, now), [day, byDay, todos, now]);
  if (!lines.late.length && !lines.untimed.length && !lines.allDay.length) return null;
  return (
    <div className="ubar">
      {lines.late.length > 0 && (
        <UntimedLine
          label="晚了"
          day={day}
          onOpen={onOpen}
          onContext={onContext}
          selectedId={selectedId}
          chips={lines.late.map((l) => ({
            key: "l" + l.todo.id,
            kind: "todo",
            id: l.todo.id,
            title: l.todo.title,
            extra: "晚了 " + l.days + " 天",
            od: true,
          }))}
        />
      )}
      {lines.untimed.length > 0 && (
        <UntimedLine
          label="没定时刻"
          day={day}
          onOpen={onOpen}
          onContext={onContext}
          selectedId={selectedId}
          tip="拖到时间轴可定时刻"
          chips={lines.untimed.map((t) => ({ key: "u" + t.id, kind: "todo", id: t.id, title: t.title }))}
        />
      )}
      {lines.allDay.length > 0 && (
        <UntimedLine
          label="全天"
          day={day}
          onOpen={onOpen}
          onContext={onContext}
          selectedId={selectedId}
          chips={lines.allDay.map((o) => ({
            key: "a" + o.event.id,
            kind: "event",
            id: o.event.id,
            title: o.event.title,
          }))}
        />
      )}
    </div>
  );
}

export interface PeriodTimelineProps {
  day: string;
  mode: "week" | "month";
  sel?: SelLike | null;
  onDay: (day: string, toDayScale: boolean) => void;
  onOpen: OpenFn;
  onCreate: CreateFn;
  onContext?: ContextFn;
}

export function PeriodTimeline({ day, mode, sel, onDay, onOpen, onCreate, onContext }: PeriodTimelineProps) {
  const now = useNowTick();
  const todos = useSchedule((s) => s.todos);
  const days = useMemo(() => {
    if (mode === "week") return weekDays(day);
    const first = dayjs(day).startOf("month");
    return Array.from({ length: first.daysInMonth() }, (_, i) => dayKey(first.add(i, "day")));
  }, [day, mode]);
  const byDay = useRange(days[0], days[days.length - 1]);
  const today = dayKey(now);
  const perDay = useMemo(
    () =>
      days.map((d) => {
        const occ = byDay.get(d) ?? [];
        const timed = timedItemsOn(d, occ, todos, now);
        const lines = untimedLinesOn(d, occ, todos, now);
        const entries = [
          ...lines.allDay.map((o) => ({
            kind: "event" as const,
            id: o.event.id,
            title: o.event.title,
            time: "全天",
            done: false,
            overdue: false,
          })),
          ...lines.untimed.map((t) => ({
            kind: "todo" as const,
            id: t.id,
            title: t.title,
            time: "没定时刻",
            done: false,
            overdue: false,
          })),
          ...timed.map((i) => ({
            kind: i.kind,
            id: i.id,
            title: i.title,
            time: hm(i.start),
            done: i.done,
            overdue: i.overdue,
          })),
        ].sort((a, b) => a.time.localeCompare(b.time));
        return { day: d, entries };
      }),
    [days, byDay, todos, now],
  );
  if (mode === "week") {
    return (
      <div className="tw" data-testid="period-week">
        {perDay.map(({ day: d, entries }) => (
          <div key={d} className={"tw-col" + (d === today ? " today" : "")} data-drop-date={d}>
            <button type="button" className="tw-h" title="看这一天" onClick={() => onDay(d, true)}>
              {dayjs(d).format("ddd") + " " + dayjs(d).format("M/D") + " · " + entries.filter((e) => !e.done).length}
            </button>
            <div className="tw-body">
              {!entries.length && <div className="tw-none">空着</div>}
              {entries.map((e) => (
                <TimelineEntry
                  key={e.kind + e.id}
                  kind={e.kind}
                  id={e.id}
                  day={d}
                  title={e.title}
                  time={e.time}
                  done={e.done}
                  overdue={e.overdue}
                  week
                  selected={isSelected(sel, e.kind, e.id, e.kind === "event" ? d : undefined)}
                  onOpen={onOpen}
                  onContext={onContext}
                />
              ))}
            </div>
          </div>
        ))}
      </div>
    );
  }
  const busy = perDay.filter((d) => d.entries.length).length;
  return (
    <div className="tm-wrap" data-testid="period-month">
      <div className="tm-strip">
        {perDay.map(({ day: d, entries }) => (
          <button
            key={d}
            type="button"
            className={["tm-d", d === today && "today"].filter(Boolean).join(" ")}
            aria-pressed={d === day}
            aria-label={dayjs(d).format("M月D日") + "，" + entries.length + " 件"}
            onClick={() => onDay(d, false)}
          >
            <span className="tm-n">{dayjs(d).date()}</span>
            <span className="tm-dots">
              {entries.slice(0, 5).map((e) => (
                <i key={e.kind + e.id} className={e.done ? "on" : e.overdue ? "od" : ""} />
              ))}
              {entries.length > 5 && <b>{"+" + (entries.length - 5)}</b>}
            </span>
          </button>
        ))}
      </div>
      <div className="tm-foot">{busy + " 天有安排"}</div>
      <DayTimeline day={day} sel={sel} onCreate={onCreate} onOpen={onOpen} onContext={onContext} />
    </div>
  );
}
