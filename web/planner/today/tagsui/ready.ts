import { useApp } from "../../../data/prefs";
import { useSchedule } from "../../scheduleStore";

/** Tag actions need the preferences and the schedule loaded. */
export function useScheduleReady(): boolean {
  const prefs = useApp((s) => s.prefsHydrated);
  const schedule = useSchedule((s) => s.hydrated);
  return prefs && schedule;
}
