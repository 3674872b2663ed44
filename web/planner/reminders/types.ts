// Reminder items, the reminder rules and what the engine needs from the rest of the program.

export type ReminderKind = "event" | "todo" | "daily_brief" | "daily_review" | "care_water" | "care_sit";
export type ReminderState = "pending" | "fired" | "snoozed" | "quiet_held" | "done" | "skipped";
export type HoldReason = "quiet" | "paused" | "meeting" | "carried";
export type LateReason = HoldReason | "wake";

export interface ReminderItem {
  id: string;
  kind: ReminderKind;
  refId?: string;
  title: string;
  location?: string;
  fireAt: number;
  at?: number;
  state: ReminderState;
  heldBy?: HoldReason;
  snoozeUntil?: number;
  snoozeCount?: number;
  note?: string;
  lateMin?: number;
  lateReason?: LateReason;
  firedAt?: number;
  carried?: true;
}

export interface CareRules {
  careEnabled: boolean;
  water: boolean;
  sit: boolean;
  brief: boolean;
  review: boolean;
  briefTime: string;
  reviewTime: string;
  quietStart: string;
  quietEnd: string;
  meeting: boolean;
  city: string;
  defaultRemindMin: number;
  todoRemindTime: string;
  waterEveryH: number;
  sitEveryMin: number;
  waterScheduleFrom?: number;
}

export const CARE_DEFAULTS: CareRules = {
  careEnabled: true,
  water: true,
  sit: false,
  brief: true,
  review: true,
  briefTime: "07:30",
  reviewTime: "22:30",
  quietStart: "23:00",
  quietEnd: "07:00",
  meeting: true,
  city: "",
  defaultRemindMin: 15,
  todoRemindTime: "09:00",
  waterEveryH: 2,
  sitEveryMin: 90,
};

/** One of today's event occurrences as the engine sees it (times in epoch ms). */
export interface TodayEvent {
  id: string;
  title: string;
  location?: string;
  startAt: number;
  endAt?: number;
  remindBeforeMin: number;
  /** All-day occurrences only: the day at `todoRemindTime`. */
  fireAt?: number;
  createdAt?: number;
}

export interface TodayTodo {
  id: string;
  title: string;
  createdAt?: number;
  dueAt: number;
}

export interface ReminderRef {
  id: string;
  kind: ReminderKind;
}

export interface EngineOps {
  now(): number;
  notify(title: string, body: string, ref?: ReminderRef): void;
  inApp(item: ReminderItem): void;
  quiet(): { start: string; end: string; meeting: boolean };
  eventsToday(): TodayEvent[];
  todosToday(): TodayTodo[];
  care(): CareRules;
  briefContent(): { title: string; body: string };
  sittingMin(): number;
  resetSitting(): void;
  onBrief(kind: "daily_brief" | "daily_review"): void;
  load(day: string): ReminderItem[] | undefined;
  save(day: string, items: ReminderItem[]): void;
  adopt(item: ReminderItem): ReminderItem;
  forgotten(id: string): boolean;
  occurrenceBackAt(key: string): number | undefined;
}

export interface StepSnapshot {
  state: ReminderState;
  snoozeUntil?: number;
  note?: string;
  snoozeCount?: number;
  lateMin?: number;
  heldBy?: HoldReason;
  fireAt: number;
  at?: number;
  firedAt?: number;
  lateReason?: LateReason;
}

export interface ReminderSyncRecord {
  id: string;
  kind: ReminderKind;
  refId: string;
  state?: "done" | "skipped" | "snoozed" | "pending";
  snoozeUntil?: number;
  note?: string;
}
