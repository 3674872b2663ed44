// The planner's records. Field order in each interface is the order new records are written in.

export type RepeatKind = "none" | "daily" | "weekdays" | "weekly" | "monthly" | "custom";
export type Priority = "high" | "mid" | "low";
export type TodoStage = "doing" | "waiting";
export type TodoBucket = "open" | "waiting" | "doing" | "done" | "abandoned";
export type Bucket = TodoBucket | "trash";

export interface Subtask {
  id: string;
  title: string;
  done: boolean;
}

export interface ActivityEntry {
  at: string;
  text: string;
}

export interface ItemSource {
  kind: "chat" | "mini" | "manual";
  at: string;
  text?: string;
  sessionId?: string;
  sessionTitle?: string;
  private?: true;
}

export interface PostponeEntry {
  from: string;
  to: string;
  at: string;
  via: string;
}

export type RepeatUntil = { kind: "forever" } | { kind: "date"; date: string } | { kind: "count"; count: number };

export interface RepeatCustom {
  unit?: "week" | "month";
  every: number;
  weekdays: number[];
  monthDay?: number;
  until: RepeatUntil;
}

export interface ScheduleEvent {
  id: string;
  title: string;
  startAt: string;
  endAt?: string;
  location?: string;
  remindBeforeMin: number;
  allDay?: true;
  repeat: RepeatKind;
  repeatCustom?: RepeatCustom;
  url?: string;
  note?: string;
  source?: ItemSource;
  activity: ActivityEntry[];
  doneOn?: string[];
  skippedOn?: string[];
  movedFrom?: { seriesId: string; day: string };
  tags?: string[];
  subtasks?: Subtask[];
}

export interface CustomRepeat {
  every: number;
  times: number;
  unit: "day" | "week" | "month";
}

export interface TodoRecurrence extends CustomRepeat {
  series: string;
  sequence: number;
  anchorSequence: number;
  anchor: string;
  zone: string;
}

export interface Todo {
  id: string;
  title: string;
  dueAt?: string;
  priority: Priority;
  done: boolean;
  note?: string;
  source?: ItemSource;
  /** Absent on recurrence successors until something is logged. */
  activity?: ActivityEntry[];
  goalId?: string;
  allDay?: true;
  endAt?: string;
  parentId?: string;
  stage?: TodoStage;
  tags?: string[];
  doneAt?: string;
  abandonedAt?: string;
  subtasks?: Subtask[];
  manualRank?: number;
  postponed?: PostponeEntry[];
  recurrence?: TodoRecurrence;
  pomoEstimate?: number;
  deletedAt?: string;
}

export type TrashEntry = Todo & { deletedAt: string };

export interface Slot {
  id: string;
  todoId: string;
  startAt: string;
  endAt: string;
  by: "manual" | "agent";
  done?: boolean;
}

/** A proposed item from the quick-add parser, the assistant or a form. */
export interface Draft {
  kind: "event" | "todo" | "reminder" | "memory";
  title: string;
  startAt?: string;
  endAt?: string;
  dueAt?: string;
  location?: string;
  url?: string;
  remindBeforeMin?: number;
  repeat?: RepeatKind;
  repeatCustom?: RepeatCustom;
  priority?: Priority;
  note?: string;
  goalId?: string;
  ambiguous?: string[];
  allDay?: boolean;
}

export const POMO_ESTIMATE_MAX = 8;
export const DETACHED_ACTIVITY_PREFIX = "从重复日程";
