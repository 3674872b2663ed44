// The page's sync wiring over the application's stores.
import { useNav } from "../../shell/navigation";
import { cloudAccount } from "../cloud/account";
import { useAccount } from "../cloud/useAccount";
import { useApp } from "../prefs";
import { getRepo } from "../repo";
import { useSchedule } from "../../planner/scheduleStore";
import { useGoals } from "../../planner/goalsStore";
import { useFocus } from "../../focus/focusStore";
import { useMemory } from "../../assistant/stores";
import {
  applySyncedReminderStates,
  reminderStatesForSync,
  setReminderSyncHook,
  useReminders,
} from "../../planner/reminders";
import type { ReminderItem, ReminderSyncRecord } from "../../planner/reminders";
import type { FocusRecord } from "../../focus/focusRules";
import type { Goal, Habit } from "../../planner/goals";
import type { MemoryFact } from "../../assistant/memory/facts";
import type { ScheduleEvent, Slot, Todo, TrashEntry } from "../../planner/records";
import { useToasts } from "../../ui/toasts";
import type { SyncLocalState, SyncRecord } from "./model";
import { useSyncStatus } from "./status";
import { createSyncTransport } from "./transport";
import { createSyncWiring, type ReminderLike } from "./wiring";

/** The stores that must have loaded before the engine diffs or merges, in this order. */
export const HYDRATION_GATES: readonly [string, () => boolean][] = [
  ["schedule", () => useSchedule.getState().hydrated],
  ["memory", () => useMemory.getState().hydrated],
  ["prefs", () => useApp.getState().prefsHydrated],
  ["goals", () => useGoals.getState().hydrated],
  ["focus", () => useFocus.getState().hydrated],
];

export const pendingHydrationKeys = () => HYDRATION_GATES.filter(([, loaded]) => !loaded()).map(([key]) => key);

const records = <T>(list: readonly T[]) => list as unknown as SyncRecord[];

export function collectSyncState(): SyncLocalState {
  const s = useSchedule.getState();
  const g = useGoals.getState();
  return {
    events: records(s.events),
    todos: records(s.todos),
    trash: records(s.trash),
    slots: records(s.slots),
    facts: records(useMemory.getState().facts),
    reminders: records(reminderStatesForSync()),
    goals: records(g.goals),
    goalTrash: records(g.goalTrash),
    habits: records(g.habits),
    habitTrash: records(g.habitTrash),
    focus: records(useFocus.getState().records),
  };
}

export async function applySyncState(state: SyncLocalState): Promise<void> {
  const events = state.events.map((e) => ({ remindBeforeMin: 15, repeat: "none", ...e }));
  await useSchedule.getState().applySync({
    events: events as unknown as ScheduleEvent[],
    todos: state.todos as unknown as Todo[],
    trash: state.trash as unknown as TrashEntry[],
    slots: state.slots as unknown as Slot[],
  });
  await useMemory.getState().applySync(state.facts as unknown as MemoryFact[]);
  await applySyncedReminderStates(state.reminders as unknown as ReminderSyncRecord[]);
  await useGoals.getState().applySync({
    goals: state.goals as unknown as Goal[],
    goalTrash: state.goalTrash as unknown as Goal[],
    habits: state.habits as unknown as Habit[],
    habitTrash: state.habitTrash as unknown as Habit[],
  });
  await useFocus.getState().applySync(state.focus as unknown as FocusRecord[]);
}

/** Any change of the lists the engine reads. */
function subscribeStores(listener: () => void): () => void {
  const when = <S>(store: { subscribe(fn: (s: S, prev: S) => void): () => void }, changed: (s: S, p: S) => boolean) =>
    store.subscribe((s, p) => {
      if (changed(s, p)) listener();
    });
  const offs = [
    when(
      useSchedule,
      (s, p) => s.events !== p.events || s.todos !== p.todos || s.trash !== p.trash || s.slots !== p.slots,
    ),
    when(useMemory, (s, p) => s.facts !== p.facts),
    when(useReminders, (s, p) => s.items !== p.items),
    when(
      useGoals,
      (s, p) =>
        s.goals !== p.goals || s.goalTrash !== p.goalTrash || s.habits !== p.habits || s.habitTrash !== p.habitTrash,
    ),
    when(useFocus, (s, p) => s.records !== p.records),
  ];
  return () => offs.forEach((off) => off());
}

export const appSync = createSyncWiring({
  account: () => {
    const a = useAccount.getState();
    return { enabled: a.enabled, authed: a.authed, token: cloudAccount.getToken() };
  },
  prefs: () => {
    const p = useApp.getState();
    return { syncEnabled: p.syncEnabled, offline: useNav.getState().offline };
  },
  watch: (listener) => {
    const offA = useAccount.subscribe(listener);
    const offP = useApp.subscribe(listener);
    return () => {
      offA();
      offP();
    };
  },
  getRepo,
  transport: () => createSyncTransport(cloudAccount),
  collectSyncState,
  applySyncState,
  subscribeStores,
  hydrationPending: pendingHydrationKeys,
  setStatus: (status) => useSyncStatus.getState().set(status),
  toast: (input) => void useToasts.getState().push(input),
  setReminderOverlay: (overlay) =>
    setReminderSyncHook(
      overlay ? (item: ReminderItem) => overlay(item as unknown as ReminderLike) as unknown as ReminderItem : null,
    ),
});
