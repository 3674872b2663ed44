// The persisting layer: after every write that did something, the touched store is saved and
// awaited; a failed save raises WritePersistenceError (the change stays on screen).
import type { AssistantRepo } from "./assistantRepo";

/** Thrown by the persisting layer when a change is on screen but could not be saved. */
export const WRITE_PERSISTENCE_MESSAGE =
  "修改已出现在界面，但保存失败；不要重复创建，请先导出本机数据或重试同一条目的修改。";

export class WritePersistenceError extends Error {
  constructor(cause?: unknown) {
    super(WRITE_PERSISTENCE_MESSAGE, cause === undefined ? undefined : { cause });
    this.name = "WritePersistenceError";
  }
}

export interface Flushers {
  schedule(): Promise<void>;
  memory(): Promise<void>;
  goals?(): Promise<void>;
  reminders?(): Promise<void>;
}

const SCHEDULE_WRITES = [
  "createEvent",
  "createTodo",
  "setReminder",
  "updateEvent",
  "updateTodo",
  "detachOccurrence",
  "deleteEvent",
  "completeTodo",
  "deleteTodo",
  "restoreTodo",
  "createSlot",
  "updateSlot",
  "deleteSlot",
  "clearSlots",
  "restoreSlots",
] as const;
const MEMORY_WRITES = ["addMemory", "updateMemory", "deleteMemory"] as const;
const GOAL_WRITES = [
  "createGoal",
  "updateGoal",
  "createHabit",
  "checkInHabit",
  "undoCheckInHabit",
  "removeGoalOrHabit",
  "restoreGoalOrHabit",
] as const;

/** Whether an answer reports that something was written. */
export function wroteSomething(answer: unknown): boolean {
  if (answer === false || answer === 0 || answer === null || answer === undefined || answer === "") return false;
  if (typeof answer === "object" && (answer as { ok?: unknown }).ok === false) return false;
  return true;
}

export function persistingRepo(repo: AssistantRepo, flush: Flushers): AssistantRepo {
  const out = { ...repo } as Record<string, unknown>;
  const wrap = (name: string, save: () => Promise<void>) => {
    const op = (repo as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>)[name];
    out[name] = async (...args: unknown[]) => {
      const answer = await op(...args);
      if (!wroteSomething(answer)) return answer;
      try {
        await save();
      } catch (cause) {
        throw new WritePersistenceError(cause);
      }
      return answer;
    };
  };
  for (const name of SCHEDULE_WRITES) wrap(name, flush.schedule);
  for (const name of MEMORY_WRITES) wrap(name, flush.memory);
  const reminders = flush.reminders;
  if (reminders) {
    for (const name of ["snoozeReminder", "cancelReminder", "restoreReminder"]) wrap(name, reminders);
    wrap("doneReminder", async () => {
      await reminders();
      await flush.schedule();
    });
  }
  const goals = flush.goals;
  if (goals) for (const name of GOAL_WRITES) wrap(name, goals);
  return out as unknown as AssistantRepo;
}
