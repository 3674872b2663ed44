// The draft record that rule replies, confirmation cards and event undo share.
import { z } from "zod";
import type { RepeatKind } from "../planner/records";

const instant = z.string().datetime({ offset: true });
const int = (min: number, max: number) => z.number().int().min(min).max(max);

export const RepeatCustomSchema = z.object({
  unit: z.enum(["week", "month"]).optional(),
  monthDay: z.union([z.literal(-1), int(1, 31)]).optional(),
  every: int(1, 52),
  weekdays: z.array(int(0, 6)),
  until: z.discriminatedUnion("kind", [
    z.object({ kind: z.literal("forever") }),
    z.object({ kind: z.literal("date"), date: z.string() }),
    z.object({ kind: z.literal("count"), count: int(1, 999) }),
  ]),
});

export const DraftSchema = z.object({
  kind: z.enum(["event", "todo", "reminder", "memory"]),
  title: z.string().min(1).max(200),
  startAt: instant.optional(),
  endAt: instant.optional(),
  dueAt: instant.optional(),
  location: z.string().max(200).optional(),
  url: z
    .string()
    .max(500)
    .regex(/^https?:\/\//i, "链接只收 http/https")
    .optional(),
  remindBeforeMin: int(0, 1440).optional(),
  repeat: z.enum(["none", "daily", "weekdays", "weekly", "monthly", "custom"]).optional(),
  repeatCustom: RepeatCustomSchema.optional(),
  priority: z.enum(["high", "mid", "low"]).optional(),
  note: z.string().max(2000).optional(),
  goalId: z.string().max(64).optional(),
  ambiguous: z.array(z.string()).optional(),
  allDay: z.boolean().optional(),
  /** A memory draft that asks to forget the fact in `title`, not to remember it. */
  forget: z.literal(true).optional(),
});

/** How a draft's repetition reads on its card and in the tools' texts. */
export const REPEAT_LABELS: Record<RepeatKind, string> = {
  none: "不重复",
  daily: "每天",
  weekdays: "工作日",
  weekly: "每周",
  monthly: "每月",
  custom: "自定义重复",
};

/** The buttons of a confirmation card that asks to forget a fact. */
export const FORGET_ACCEPT_LABEL = "忘掉";
export const FORGET_CANCEL_LABEL = "留着";

export type Draft = z.infer<typeof DraftSchema>;
export type RepeatCustom = z.infer<typeof RepeatCustomSchema>;
