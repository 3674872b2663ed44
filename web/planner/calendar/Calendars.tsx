// The day and week calendars: hour grids over the schedule of one day or one week.
import { useMemo } from "react";
import { dayjs, dayKey, spansDay } from "../dates";
import { occurrencesInRange } from "../recurrence";
import { liveSlots } from "../slots";
import { useSchedule } from "../scheduleStore";
import { isTodoOverdue, todoHasTime } from "../todos";
import { dayGridItems, dayRangeTimes, type PendingDraft } from "./gridData";
import { HourGrid } from "./HourGrid";
import { useNowTick, type ContextFn, type OpenFn, type SelLike } from "./viewKit";
import "./calendar.css";

const NO_DRAFTS: PendingDraft[] = [];

export interface DayCalendarProps {
  day: string;
  sel?: SelLike | null;
  onOpen: OpenFn;
  onFocusDraft?: (msgId: string) => void;
  onCreate?: (start: string, end: string) => void;
  onContext?: ContextFn;
  drafts?: PendingDraft[];
}

/** The days of a range with each day's grid items, occurrences read once for the whole range. */
function useGridDays(days: string[], drafts: PendingDraft[]) {
  const events = useSchedule((s) => s.events);
  const todos = useSchedule((s) => s.todos);
  const slots = useSchedule((s) => s.slots);
  return useMemo(() => {
    const byDay = occurrencesInRange(events, days[0], days[days.length - 1]);
    const live = liveSlots({ slots, todos });
    return days.map((day) =>
      dayGridItems(day, {
        occurrences: byDay.get(day) ?? [],
        todos,
        slots: live.filter((s) => dayKey(s.slot.startAt) === day),
        drafts,
      }),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [events, todos, slots, drafts, days.join()]);
}

export function DayCalendar({
  day,
  sel,
  onOpen,
  onFocusDraft,
  onCreate,
  onContext,
  drafts = NO_DRAFTS,
}: DayCalendarProps) {
  const now = useNowTick();
  const days = useMemo(() => [day], [day]);
  const itemsByDay = useGridDays(days, drafts);
  const rangeTimes = useMemo(() => dayRangeTimes(day, itemsByDay[0], now), [day, itemsByDay, now]);
  return (
    <HourGrid
      mode="day"
      days={days}
      itemsByDay={itemsByDay}
      rangeTimes={rangeTimes}
      now={now}
      sel={sel}
      onOpen={onOpen}
      onFocusDraft={onFocusDraft}
      onCreate={onCreate}
      onContext={onContext}
      minHourH={38}
      kept={36}
    />
  );
}

export interface WeekCalendarProps {
  anchor: string;
  sel?: SelLike | null;
  onOpen: OpenFn;
  onFocusDraft?: (msgId: string) => void;
  onCreate?: (start: string, end: string) => void;
  drafts?: PendingDraft[];
}

export function weekDays(anchor: string): string[] {
  const first = dayjs(anchor).startOf("week");
  return Array.from({ length: 7 }, (_, i) => dayKey(first.add(i, "day")));
}

export function WeekCalendar({ anchor, sel, onOpen, onFocusDraft, onCreate, drafts = NO_DRAFTS }: WeekCalendarProps) {
  const now = useNowTick();
  const days = useMemo(() => weekDays(anchor), [anchor]);
  const itemsByDay = useGridDays(days, drafts);
  const events = useSchedule((s) => s.events);
  const todos = useSchedule((s) => s.todos);
  const rangeTimes = useMemo(() => {
    const out = days.flatMap((d, i) => dayRangeTimes(d, itemsByDay[i]));
    for (const t of todos) if (!t.done && todoHasTime(t)) out.push(new Date(t.dueAt!).getTime());
    out.push(now);
    return out;
  }, [days, itemsByDay, todos, now]);
  const today = dayKey(now);

  // The strip above the grid: per day its late, untimed and all-day firsts.
  const strip = useMemo(() => {
    const byDay = occurrencesInRange(events, days[0], days[6]);
    return days.map((day) => {
      const chips: { key: string; kind: "event" | "todo"; id: string; title: string; cls: string }[] = [];
      let rest = 0;
      const late = day === today ? todos.filter((t) => todoHasTime(t) && isTodoOverdue(t, now)) : [];
      const untimed = todos.filter((t) => !t.done && t.dueAt && t.allDay && spansDay(t.dueAt, t.endAt, day));
      const allDay = (byDay.get(day) ?? []).filter((o) => o.event.allDay);
      if (late[0]) chips.push({ key: "l" + late[0].id, kind: "todo", id: late[0].id, title: late[0].title, cls: "od" });
      if (untimed[0])
        chips.push({
          key: "u" + untimed[0].id,
          kind: "todo",
          id: untimed[0].id,
          title: untimed[0].title,
          cls: "untimed",
        });
      if (allDay[0])
        chips.push({
          key: "a" + allDay[0].event.id,
          kind: "event",
          id: allDay[0].event.id,
          title: allDay[0].event.title,
          cls: "allday",
        });
      rest = Math.max(0, late.length - 1) + Math.max(0, untimed.length - 1) + Math.max(0, allDay.length - 1);
      return { day, chips, rest };
    });
  }, [events, todos, days, today, now]);

  const head = (
    <div className="wk-head">
      <div className="wk-row">
        <div className="cal-times-sp" />
        {days.map((d) => (
          <div key={d} className={["wcol-h", d === anchor && "on", d === today && "today"].filter(Boolean).join(" ")}>
            {dayjs(d).format("ddd") + " " + dayjs(d).format("D")}
          </div>
        ))}
      </div>
      {strip.some((s) => s.chips.length) && (
        <div className="wk-row wk-strip">
          <div className="cal-times-sp wk-strip-l">
            <span>没定</span>
            <span>时刻</span>
          </div>
          {strip.map((s) => (
            <div key={s.day} className="wk-strip-c">
              {s.chips.map((c) => (
                <button
                  key={c.key}
                  type="button"
                  className={"wk-chip " + c.cls}
                  onClick={() => onOpen(c.kind, c.id, c.kind === "event" ? s.day : undefined)}
                >
                  {c.title}
                </button>
              ))}
              {s.rest > 0 && <span className="wk-more">{"+" + s.rest}</span>}
            </div>
          ))}
        </div>
      )}
    </div>
  );
  return (
    <HourGrid
      mode="week"
      days={days}
      itemsByDay={itemsByDay}
      rangeTimes={rangeTimes}
      now={now}
      sel={sel}
      onOpen={onOpen}
      onFocusDraft={onFocusDraft}
      onCreate={onCreate}
      head={head}
      minHourH={30}
      kept={71}
    />
  );
}
