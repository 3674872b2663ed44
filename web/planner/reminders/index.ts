// Reminders: the engine, its store and actions.
export * from "./types";
export { ReminderEngine, lateLabel, inQuietHours, heldSummaryText, TICK_MS } from "./engine";
export {
  useReminders,
  startReminders,
  handleReminderAction,
  dismissRemindersFor,
  reminderStatusLabel,
  reminderStatesForSync,
  applySyncedReminderStates,
  setReminderSyncHook,
  flushReminderLists,
  trayTodayLines,
  type RemindersState,
  type StatusLabel,
} from "./store";
export { setReminderPorts, type ReminderPorts } from "./ports";
