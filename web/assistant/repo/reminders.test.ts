process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../../data/memoryRepo";
import { writeQueue as serialQueue } from "../../data/repo";
import { createIdCounter } from "../../planner/ids";
import { setPlannerPorts } from "../../planner/ports";
import type { ItemSource, ScheduleEvent, Todo } from "../../planner/records";
import { createPlannerRegistries } from "../../planner/registries";
import type { ReminderPorts } from "../../planner/reminders/ports";
import { createRemindersStore, type RemindersStore } from "../../planner/reminders/store";
import { createScheduleStore, type ScheduleStore } from "../../planner/scheduleStore";
import { createWeather } from "../../planner/brief/weather";
import { freshPlannerPorts } from "../../planner/testing";
import { createMemoryStore } from "../memory/memoryStore";
import { createAssistantRepo } from "./assistantRepo";
import { scopeRepo } from "./privacyScope";

const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
const PRIVATE: ItemSource = { kind: "chat", at: L("2026-03-01 08:00"), private: true };
const ev = (id: string, start: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id,
  title: id,
  startAt: L(start),
  remindBeforeMin: 0,
  repeat: "none",
  activity: [],
  ...over,
});
const td = (id: string, due: string, over: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  dueAt: L(due),
  priority: "mid",
  done: false,
  activity: [],
  ...over,
});

let repo: MemoryRepo;
let reminders: RemindersStore;
let schedule: ScheduleStore;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00"));
  freshPlannerPorts();
  schedule = createScheduleStore(undefined, createPlannerRegistries());
  repo = new MemoryRepo();
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  const quiet = async () => {};
  const hold = () => () => {};
  const fakes: ReminderPorts = {
    platform: {
      capabilities: {
        tray: false,
        hotkey: false,
        autostart: false,
        updater: false,
        mini: false,
        localAi: false,
        nativeReminders: false,
      },
      notify: quiet,
      notifyReminder: quiet,
      setTrayToday: quiet,
      setTrayCare: quiet,
      showMain: quiet,
      onReminderAction: hold,
      onPauseReminders: hold,
    },
    onShellTick: hold,
    onWindowFocus: hold,
    pageActive: () => true,
    setView: () => {},
    prefs: () => ({ focusOnDue: false, nickname: "" }),
    pushBrief: () => {},
  };
  reminders = createRemindersStore({ reminderPorts: () => fakes, schedule, weather: createWeather() });
});
afterEach(() => {
  reminders.stop();
  vi.useRealTimers();
});

async function boot(events: ScheduleEvent[], todos: Todo[]) {
  await repo.set("events", events);
  await repo.set("todos", todos);
  await repo.set("care", { water: false, brief: false, review: false });
  await schedule.getState().hydrate();
  await schedule.getState().settled();
  await reminders.start();
  const memory = createMemoryStore(
    { getRepo: async () => new MemoryRepo(), writeQueue: serialQueue },
    createIdCounter(["m"]),
  );
  const base = createAssistantRepo({
    schedule: () => schedule.getState(),
    memory: () => memory.getState(),
    reminders: () => reminders.getState(),
    flushReminders: () => reminders.flush(),
  });
  return {
    base,
    scoped: scopeRepo(
      base,
      () => schedule.getState(),
      () => false,
    ),
  };
}

describe("reminder operations", () => {
  it("lists today's reminders without private ones, snoozes with a one-time undo, and refuses private ones", async () => {
    const { scoped } = await boot(
      [ev("站会", "2026-03-04 14:00"), ev("体检", "2026-03-04 15:00", { source: PRIVATE })],
      [td("交表", "2026-03-04 16:00")],
    );
    const list = await scoped.listReminders();
    expect(list.map((r) => r.refId).sort()).toEqual(["交表", "站会"].sort());
    expect((list as { withheld?: number }).withheld).toBe(1);
    expect(await scoped.snoozeReminder("体检", 10)).toEqual({ ok: false });
    expect(await scoped.cancelReminder("ev:体检:2026-03-04")).toBe(false);

    const snoozed = await scoped.snoozeReminder("站会", 30);
    expect(snoozed).toMatchObject({ ok: true, minutes: 30 });
    const row = (await scoped.listReminders()).find((r) => r.refId === "站会")!;
    expect(row.state).toBe("snoozed");
    const undo = (snoozed as { undo: () => Promise<boolean> }).undo;
    expect(await undo()).toBe(true);
    expect(await undo()).toBe(false);
    expect((await scoped.listReminders()).find((r) => r.refId === "站会")!.state).not.toBe("snoozed");
  });

  it("marks a to-do's reminder done together with the to-do, and says so when it already was", async () => {
    const { scoped } = await boot([], [td("交表", "2026-03-04 16:00")]);
    expect(await scoped.doneReminder("交表")).toEqual({ ok: true, title: "交表", kind: "todo", completed: "todo" });
    expect(schedule.getState().todos.find((t) => t.id === "交表")!.done).toBe(true);
    expect(await scoped.doneReminder("td:交表:2026-03-04")).toMatchObject({ ok: true, already: true });
    expect(await scoped.doneReminder("没有这条")).toEqual({ ok: false });
  });
});
