// The draft the workspace's "新建日程" opens the editor on.
import { dayKey, dayjs } from "../dates";
import type { ScheduleEvent } from "../records";
import { defaultLeadMin } from "../registries";

export const NEW_EVENT_ID = "new";

export function newEventDraft(start: string): ScheduleEvent {
  return {
    id: NEW_EVENT_ID,
    title: "",
    startAt: start,
    endAt: dayjs(start).add(1, "hour").toISOString(),
    remindBeforeMin: defaultLeadMin(),
    repeat: "none",
    activity: [],
  };
}

/** The next full hour today; on another day the same hour of that day. */
export function defaultNewEventStart(day: string, now: number): string {
  const next = dayjs(now).add(1, "hour").minute(0).second(0).millisecond(0);
  if (dayKey(now) === day) return next.toISOString();
  return dayjs(day).startOf("day").hour(next.hour()).toISOString();
}
