// Test helpers: the page's planner stores as a fresh page would have them.
import { dayKey } from "./dates";
import { useGoals } from "./goalsStore";
import { plannerDefaults, recordedToasts, setPlannerPorts } from "./ports";
import { useSchedule } from "./scheduleStore";

/** The page's schedule as a new one: empty, unhydrated, anchored on today. */
export function freshSchedule(): void {
  useSchedule.setState({ ...useSchedule.getInitialState(), anchor: dayKey(Date.now()) }, true);
}

/** The page's goals and habits as new: empty and unhydrated. */
export function freshGoals(): void {
  useGoals.setState(useGoals.getInitialState(), true);
}

/** The planner's ports back to the in-page defaults: a fresh memory repository, no recorded toasts. */
export function freshPlannerPorts(): void {
  recordedToasts.length = 0;
  setPlannerPorts(plannerDefaults());
}
