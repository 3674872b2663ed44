// Test helpers: the page's planner stores as a fresh page would have them.
import { dayKey } from "./dates";
import { useGoals } from "./goalsStore";
import { useSchedule } from "./scheduleStore";

/** The page's schedule as a new one: empty, unhydrated, anchored on today. */
export function freshSchedule(): void {
  useSchedule.setState({ ...useSchedule.getInitialState(), anchor: dayKey(Date.now()) }, true);
}

/** The page's goals and habits as new: empty and unhydrated. */
export function freshGoals(): void {
  useGoals.setState(useGoals.getInitialState(), true);
}
