// The schedule module: the store and the rules of its records.
export * from "./records";
export * from "./ids";
export * from "./registries";
export * from "./recurrence";
export * from "./todoRecurrence";
export * from "./todos";
export * from "./slots";
export * from "./labels";
export { useSchedule, flushSchedule, scheduleSettled, type ScheduleState, type DraftOptions } from "./scheduleStore";
export { NOT_UNDOABLE, type View, type ScheduleLists } from "./scheduleKit";
export type { TodoMove, MoveTarget, PostponeBefore } from "./scheduleTodos";
export type { DetachAnswer } from "./scheduleEvents";
