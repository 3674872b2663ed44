// The manage executor over the real stores on in-memory repositories, for tests.
import { freshAttachments } from "../../../attachments/testing";
import { flushAttachments, useAttachments } from "../../../attachments/store";
import { MemoryRepo } from "../../../data/memoryRepo";
import { flushApp, setPrefsPorts, useApp } from "../../../data/prefs";
import { freshPrefs } from "../../../data/testing";
import { setFocusPorts } from "../../../focus/ports";
import { flushFocus, useFocus, type FocusRecord } from "../../../focus/focusStore";
import { freshFocus, freshFocusPorts } from "../../../focus/testing";
import { flushGoals, useGoals } from "../../../planner/goalsStore";
import { freshGoals } from "../../../planner/testing";
import { setPlannerPorts } from "../../../planner/ports";
import type { ScheduleEvent, Todo, TrashEntry } from "../../../planner/records";
import { createRemindersStore } from "../../../planner/reminders/store";
import { flushSchedule, useSchedule } from "../../../planner/scheduleStore";
import { flushPlanner } from "../../../planner/today/tags";
import { chatKit } from "../../chat/testKit";
import { createManageExecutor } from "./executor";
import type { ManageAnswer, ManageStores, Params, SaveName } from "./kit";

export interface ManageSeed {
  events?: ScheduleEvent[];
  todos?: Todo[];
  trash?: TrashEntry[];
  focusRecords?: FocusRecord[];
  listTags?: string[];
  caps?: ReturnType<ManageStores["capabilities"]>;
  miniWindow?: boolean;
}

export async function manageKit(seed: ManageSeed = {}) {
  const repo = new MemoryRepo();
  await repo.set("events", seed.events ?? []);
  await repo.set("todos", seed.todos ?? []);
  await repo.set("trash", seed.trash ?? []);
  await repo.set("slots", []);
  await repo.set("prefs", { listTags: seed.listTags ?? [] });
  await repo.set("focusRecords", seed.focusRecords ?? []);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await useSchedule.getState().hydrate();
  freshGoals();
  await useGoals.getState().hydrate();
  freshPrefs();
  const hotkeys: string[] = [];
  setPrefsPorts({
    getRepo: async () => repo,
    applyTheme: () => {},
    applyWeekStart: () => {},
    showStartView: () => {},
    pushToast: () => {},
    shortcuts: { register: async (k: string) => void hotkeys.push(k), unregister: async () => {} },
  });
  await useApp.getState().hydratePrefs();
  const reminders = createRemindersStore();
  await reminders.getState().hydrate();
  freshFocusPorts();
  freshFocus();
  setFocusPorts({ getRepo: async () => repo, now: () => Date.now() });
  await useFocus.getState().hydrate();
  const chat = chatKit({}, repo);
  await chat.store.getState().hydrate();
  const attachments = freshAttachments(repo);

  const failures: { place: string; message: string }[] = [];
  const miniOpened: number[] = [];
  const saved: SaveName[] = [];
  let failing: SaveName | null = null;
  const saver = (name: SaveName, run: () => Promise<unknown>) => async () => {
    saved.push(name);
    if (failing === name) throw new Error("磁盘写不进去");
    await run();
  };
  const stores: ManageStores = {
    schedule: () => useSchedule.getState(),
    goals: () => useGoals.getState(),
    prefs: () => useApp.getState(),
    reminders: () => reminders.getState(),
    focus: () => useFocus.getState(),
    chat: () => chat.store.getState(),
    attachments: () => useAttachments.getState(),
    loadAttachments: () => useAttachments.getState().hydrate(),
    save: {
      schedule: saver("schedule", flushSchedule),
      goals: saver("goals", flushGoals),
      planner: saver("planner", flushPlanner),
      prefs: saver("prefs", flushApp),
      reminderRules: saver("reminderRules", reminders.flush),
      reminderPause: saver("reminderPause", reminders.flush),
      reminders: saver("reminders", reminders.flush),
      focus: saver("focus", flushFocus),
      chat: saver("chat", () => chat.store.getState().flushChat()),
      attachments: saver("attachments", flushAttachments),
    },
    capabilities: () => seed.caps ?? { autostart: true, hotkey: true, mini: true },
    ...(seed.miniWindow === false ? {} : { openFocusMini: async () => void miniOpened.push(Date.now()) }),
    logFailure: (place, e) => failures.push({ place, message: e.message }),
    now: () => Date.now(),
    timeZone: () => "Asia/Shanghai",
  };
  const execute = createManageExecutor(stores);
  const run = (params: Params, seesPrivate = false, signal?: AbortSignal): Promise<ManageAnswer> =>
    execute(params, signal, { seesPrivate });
  return {
    repo,
    run,
    stores,
    chat: chat.store,
    reminders,
    attachments,
    failures,
    miniOpened,
    hotkeys,
    saved,
    failSave(name: SaveName | null) {
      failing = name;
    },
  };
}
