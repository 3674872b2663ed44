// What a value pulled from another device may be, field by field: a peer can only write the
// synchronised fields, with values of the record's own shapes.
import { z } from "zod";
import type { SyncKind } from "./model";

const PART = "[A-Za-z0-9_-]{1,64}";
export const LOCAL_ID = new RegExp("^" + PART + "$");
/** A record's id on the wire: a device's namespace and the id it has there. */
export const WIRE_ID = new RegExp("^" + PART + ":" + PART + "$");
/** A reminder of an event or to-do on a day, its reference in wire form. */
export const WIRE_REMINDER_ID = new RegExp("^(?:ev|td):" + PART + ":" + PART + ":\\d{4}-\\d{2}-\\d{2}$");
export const DEVICE_ID = LOCAL_ID;

/** A reference to another record: a local id or a wire id. */
const ref = z.string().regex(new RegExp("^(?:" + PART + ":)?" + PART + "$"));
const time = z
  .string()
  .min(1)
  .max(64)
  .refine((t) => !Number.isNaN(Date.parse(t)), "not a time");
const day = z.string().regex(/^\d{4}-\d{2}-\d{2}$/);
const text = (max: number) => z.string().max(max);
const title = text(2000);
const note = text(100_000);
const rank = z.number().finite();
const tags = z.array(text(64)).max(200);

/** Only web addresses: no script, file or other schemes a click could run. */
export const webLink = z
  .string()
  .max(4096)
  .refine((u) => {
    try {
      const { protocol } = new URL(u);
      return protocol === "http:" || protocol === "https:";
    } catch {
      return false;
    }
  }, "only http and https links");

const subtasks = z.array(z.object({ id: z.string().regex(LOCAL_ID), title, done: z.boolean() }).strict()).max(500);

const repeatCustom = z
  .object({
    unit: z.enum(["week", "month"]).optional(),
    every: z.number().int().min(1).max(999),
    weekdays: z.array(z.number().int().min(0).max(6)).max(7),
    monthDay: z.number().int().min(1).max(31).optional(),
    until: z.union([
      z.object({ kind: z.literal("forever") }).strict(),
      z.object({ kind: z.literal("date"), date: day }).strict(),
      z.object({ kind: z.literal("count"), count: z.number().int().min(1).max(100_000) }).strict(),
    ]),
  })
  .strict();

const recurrence = z
  .object({
    every: z.number().int().min(1).max(999),
    times: z.number().int().min(0).max(100_000),
    unit: z.enum(["day", "week", "month"]),
    series: text(200),
    sequence: z.number().int().min(0),
    anchorSequence: z.number().int().min(0),
    anchor: time,
    zone: text(64),
  })
  .strict();

const postponed = z.array(z.object({ from: text(64), to: text(64), at: text(64), via: text(64) }).strict()).max(1000);

export const FIELD_SCHEMAS: Record<SyncKind, Record<string, z.ZodTypeAny>> = {
  event: {
    title,
    startAt: time,
    endAt: time,
    location: text(2000),
    remindBeforeMin: z.number().int().min(-1).max(525_600),
    repeat: z.enum(["none", "daily", "weekdays", "weekly", "monthly", "custom"]),
    repeatCustom,
    note,
    allDay: z.literal(true),
    url: webLink,
    doneOn: z.array(day).max(10_000),
    skippedOn: z.array(day).max(10_000),
    subtasks,
    tags,
    movedFrom: z.object({ seriesId: ref, day }).strict(),
  },
  todo: {
    title,
    dueAt: time,
    endAt: time,
    priority: z.enum(["high", "mid", "low"]),
    done: z.boolean(),
    note,
    allDay: z.literal(true),
    stage: z.enum(["doing", "waiting"]),
    manualRank: rank,
    doneAt: time,
    postponed,
    subtasks,
    tags,
    goalId: ref,
    pomoEstimate: z.number().int().min(0).max(8),
    abandonedAt: time,
    parentId: ref,
    recurrence,
  },
  slot: { todoId: ref, startAt: time, endAt: time, done: z.boolean(), by: z.enum(["manual", "agent"]) },
  memory: { text: text(2000), createdAt: time, category: z.enum(["profile", "people", "worry"]) },
  reminder: {
    state: z.enum(["done", "skipped", "snoozed", "pending"]),
    snoozeUntil: z.number().finite().min(0),
    note: text(500),
  },
  goal: {
    title,
    note,
    createdAt: time,
    archivedAt: time,
    emoji: text(32),
    targetAt: time,
    targetNote: text(2000),
    progress: z.number().finite().min(0).max(100),
    doneAt: time,
    manualRank: rank,
    habitIds: z.array(ref).max(500),
    followUp: text(2000),
  },
  habit: {
    title,
    note,
    createdAt: time,
    archivedAt: time,
    cadence: z.object({ per: z.enum(["day", "week"]), times: z.number().int().min(1).max(100) }).strict(),
    checkIns: z.array(text(64)).max(100_000),
  },
  focus: {
    startAt: time,
    endAt: time,
    endedBy: text(32),
    mode: z.enum(["pomodoro", "stopwatch"]),
    todoId: ref,
    pausedMs: z.number().finite().min(0),
  },
};

/** Whether a pulled item's id has the form its kind's ids take on the wire. */
export function wireIdValid(kind: SyncKind, itemId: unknown): itemId is string {
  return typeof itemId === "string" && (kind === "reminder" ? WIRE_REMINDER_ID : WIRE_ID).test(itemId);
}

/** Why a pulled value may not be taken, or null when it may; null values clear the field. */
export function fieldProblem(kind: SyncKind, field: string, value: unknown): string | null {
  const schema = Object.hasOwn(FIELD_SCHEMAS[kind], field) ? FIELD_SCHEMAS[kind][field] : undefined;
  if (!schema) return "field not synchronised";
  if (value === null) return null;
  const result = schema.safeParse(value);
  return result.success ? null : result.error.issues.map((i) => i.message).join("; ");
}
